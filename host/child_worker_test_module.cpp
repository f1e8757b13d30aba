// A shared module for the RunInChild tests: its entry reports what it was
// called with, or crashes, as argv[1] says; argv[2] is the file to report to.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern "C" __attribute__((visibility("default"))) int TestEntry(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "crash") ::raise(SIGSEGV);
  std::string report = what == "pid" ? std::to_string(::getpid()) : std::to_string(argc);
  if (what == "args")
    for (int i = 0; i < argc; ++i) report += std::string("|") + argv[i];
  if (argv[argc] != nullptr) report = "argv not ended";
  if (std::FILE* f = std::fopen(argv[2], "w")) {
    std::fputs(report.c_str(), f);
    std::fclose(f);
  }
  return 5;
}
