// The command lines as the POSIX shell runs them, and where it finds the
// stand-ins.
#include "extract/command.h"

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace diz {
namespace {

using testing::TempDir;
using testing::WriteFile;

// The child that stands for the shell gets the arguments the shell makes
// of the command line: a program of each kind's name prints what it got.
TEST(CommandArguments, AsTheShellSplitsTheCommandLine) {
  TempDir bin;
  const std::vector<std::string> paths = {"/srv/a/NEW.ZIP", "/srv/it's here.zip", "-rf.zip",
                                          "a;b|c&$(x)`y`.zip", "tab\there\nline.zip", "/srv/*.?"};
  for (ArchiveKind kind = 1; kind <= kLastKind; ++kind) {
    const std::string program = CommandArguments(kind, "x")[0];
    WriteFile(bin / program, "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\"\n", 0755);
    for (const std::string& path : paths) {
      std::string line = BuildCommandLine(kind, path, kPosixCommands);
      if (line.ends_with(kPosixCommands.null_suffix)) line.resize(line.size() - kPosixCommands.null_suffix.size());
      testing::RunOptions options;
      options.set_env = {"PATH=" + bin.path()};
      testing::RunResult r = testing::Run({"/bin/sh", "-c", line}, options);
      // $0 is where the shell found the program.
      const std::vector<std::string> args = CommandArguments(kind, path);
      std::string expected = bin / args[0] + '\0';
      for (std::size_t i = 1; i < args.size(); ++i) expected += args[i] + '\0';
      EXPECT_EQ(r.out, expected) << line;
    }
  }
}

TEST(StandInComesFirst, TheFirstDirectoryHoldingTheProgramDecides) {
  TempDir user, stand_ins, other;
  WriteFile(stand_ins / "PKUNZIP.EXE", "", 0755);
  WriteFile(user / "PKUNZIP.EXE", "", 0755);
  WriteFile(other / "PKUNZIP.EXE", "not executable", 0644);
  const std::string s = stand_ins.path(), u = user.path(), o = other.path();
  struct Case {
    std::string path;
    bool first;
  } cases[] = {
      {"/usr/bin:/bin:" + s, true},
      {"/usr/bin:" + s + "/:/bin", true},        // a trailing slash names the same place
      {o + ":" + s, true},                       // a file that cannot run is passed over
      {u + ":" + s, false},                      // the user's own comes first
      {s + ":" + u, true},
      {"/usr/bin:/bin", false},                  // no stand-ins at all
      {"/usr/bin::" + s, false},                 // the current directory before them
      {"bin:" + s, false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StandInComesFirst("PKUNZIP.EXE", c.path, s), c.first) << c.path;
  EXPECT_FALSE(StandInComesFirst("ARJ.EXE", "/usr/bin:" + s, s)) << "no ARJ.EXE there";
}

}  // namespace
}  // namespace diz
