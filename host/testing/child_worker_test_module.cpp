// A shared module for the RunInChild tests. Its entries get their orders
// in argv: argv[1] what to do, argv[2] a file to report to, argv[3] a
// value. They report what they were called with, where they run, or
// whether a descriptor is open; or they print, crash or hang.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string Report(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "crash") ::raise(SIGSEGV);
  if (what == "hang")
    for (;;) ::pause();
  if (what == "pid") return std::to_string(::getpid());
  if (what == "where") {
    const char* probe = std::getenv("PROBE");
    return std::filesystem::current_path().string() + "|" + (probe != nullptr ? probe : "-");
  }
  if (what == "descriptor") return argc > 3 && ::fcntl(std::atoi(argv[3]), F_GETFD) >= 0 ? "open" : "closed";
  if (what == "print") {
    std::fputs("to standard output\n", stdout);
    std::fflush(stdout);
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

extern "C" __attribute__((visibility("default"))) int TestEntry(int argc, char** argv) { return Entry(argc, argv); }

// Another entry, which gets a child of its own.
extern "C" __attribute__((visibility("default"))) int OtherTestEntry(int argc, char** argv) {
  return Entry(argc, argv);
}
