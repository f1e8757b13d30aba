// A program for the RunInChild tests on Windows, where the child is a
// program in its serving mode. Its calls get their orders in argv: argv[1]
// what to do, argv[2] a file to report to, argv[3] a value. They report
// what they were called with, where and how they run, or whether a handle
// is open; or they print, crash, hang or end as Ctrl-C ends a program.
// Started as "start-worker REPORT" it starts itself as the child of a
// call that reports its process id, and is killed while a second call
// hangs there; otherwise,
// without the serving switch, it does nothing and ends with 7.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/processes.h"

namespace {

std::string Variable(const char* name) {
  char value[32768];
  DWORD n = ::GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value, n) : std::string("-");
}

std::string Report(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "crash") *static_cast<volatile int*>(nullptr) = 1;
  if (what == "hang")
    for (;;) ::Sleep(INFINITE);
  if (what == "interrupted") ::ExitProcess(0xC000013A);
  if (what == "pid") return std::to_string(::GetCurrentProcessId());
  if (what == "where") {
    char dir[MAX_PATH];
    DWORD n = ::GetCurrentDirectoryA(MAX_PATH, dir);
    return std::string(dir, n) + "|" + Variable("PROBE");
  }
  if (what == "handle") {
    DWORD flags = 0;
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(argv[3], nullptr, 10)));
    return ::GetHandleInformation(h, &flags) ? "open" : "closed";
  }
  if (what == "print") {
    DWORD put = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "to standard output\n", 19, &put, nullptr);
    return "printed";
  }
  std::string report = std::to_string(argc);
  if (what == "args")
    for (int i = 0; i < argc; ++i) report += std::string("|") + argv[i];
  return report;
}

int Entry(int argc, char** argv) {
  std::string report = Report(argc, argv);
  if (argv[argc] != nullptr) report = "argv not ended";
  if (std::FILE* f = std::fopen(argv[2], "w")) {
    std::fputs(report.c_str(), f);
    std::fclose(f);
  }
  return 5;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = diz::ProgramArguments(argc, argv);
  if (std::optional<int> served = diz::ServeChildCalls(args, Entry)) return *served;
  if (args.size() == 2 && args[0] == "start-worker") {
    diz::ChildRun run;
    run.module = diz::TheProcesses().ProgramPath();
    run.symbol = "Entry";
    run.argv = {"PKUNZIP.EXE", "pid", args[1]};
    run.environment = {"PROBE=one"};
    run.seconds = 10;
    diz::TheProcesses().RunInChild(run);
    // Killed while its child hangs in a call: only the job can end it.
    ::CreateThread(nullptr, 0, [](void*) -> DWORD {
      ::Sleep(500);
      ::TerminateProcess(::GetCurrentProcess(), 9);
      return 0;
    }, nullptr, 0, nullptr);
    run.argv = {"PKUNZIP.EXE", "hang", args[1]};
    run.seconds = 30;
    diz::TheProcesses().RunInChild(run);
  }
  return 7;
}
