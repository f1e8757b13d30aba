// Starting a program: a set-up step that fails starts nothing.
#include "host/posix/start_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <gtest/gtest.h>

extern char** environ;

namespace diz::posix {
namespace {

// A descriptor that cannot be put in the place of standard output fails
// the start, by posix_spawn and by fork and exec alike, and no program
// runs.
TEST(StartProgram, ASetUpStepThatFailsStartsNothing) {
  for (bool die_with_parent : {false, true}) {
    char sh[] = "sh", dash_c[] = "-c", script[] = "exit 0";
    char* argv[] = {sh, dash_c, script, nullptr};
    Launch launch;
    launch.path = "/bin/sh";
    launch.argv = argv;
    launch.envp = environ;
    launch.stdio[1] = INT_MAX;
    launch.die_with_parent = die_with_parent;
    pid_t pid = 0;
    const int error = StartProgram(launch, &pid);
    EXPECT_EQ(EBADF, error) << die_with_parent;
    if (error == 0) ::waitpid(pid, nullptr, 0);
  }
}

}  // namespace
}  // namespace diz::posix
