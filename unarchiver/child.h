// Running a back-end program: fixed argument vector, no shell, standard
// input from /dev/null, its own process group and a time limit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace diz::unarc {

struct ChildResult {
  bool started = false;    // false: the program could not be run
  int exit_code = -1;      // -1 when it did not exit normally
  bool timed_out = false;  // killed at the time limit
  bool capped = false;     // killed because its output reached the cap
  std::string out;         // standard output, at most out_cap bytes
  std::string err;         // standard error, the first few KB
};

constexpr int kChildSeconds = 10;

// Runs argv (argv[0] looked up on PATH). Output beyond out_cap bytes
// ends the child: the whole process group is killed, as at the time limit.
ChildResult RunChild(const std::vector<std::string>& argv, std::size_t out_cap,
                     const std::string& cwd = "", int seconds = kChildSeconds);

// Whether a program of that name is on PATH.
bool ProgramOnPath(const std::string& name);

}  // namespace diz::unarc
