#include "extract/command.h"

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace diz {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(BuildCommandLine, EveryKindWithItsSuffix) {
  const char* const expected[] = {
      nullptr,
      "DWC.EXE e /srv/a/NEW.ZIP FILE_ID.DIZ >/dev/null",
      "ZOO.EXE eO /srv/a/NEW.ZIP FILE_ID.DIZ >/dev/null",
      "PKUNZIP.EXE -o -ed -3 -- /srv/a/NEW.ZIP FILE_ID.DIZ >/dev/null",
      "PKUNPAK.EXE -r /srv/a/NEW.ZIP FILE_ID.DIZ >/dev/null",
      "PAK.EXE E /WA /srv/a/NEW.ZIP FILE_ID.DIZ >/dev/null",
      "LHA.EXE e /cm /srv/a/NEW.ZIP FILE_ID.DIZ",
      "ARJ.EXE e -c -y /srv/a/NEW.ZIP FILE_ID.DIZ >/dev/null",
      "SQZ.EXE e /o1 /srv/a/NEW.ZIP FILE_ID.DIZ",
      "RAR.EXE e /srv/a/NEW.ZIP FILE_ID.DIZ >/dev/null",
      "UC.EXE e /srv/a/NEW.ZIP FILE_ID.DIZ >/dev/null",
      "JAR16 e -y /srv/a/NEW.ZIP FILE_ID.DIZ >/dev/null",
      "ACE e -yo /srv/a/NEW.ZIP FILE_ID.DIZ >/dev/null",
  };
  for (ArchiveKind kind = 1; kind <= kLastKind; ++kind)
    EXPECT_EQ(BuildCommandLine(kind, "/srv/a/NEW.ZIP"), expected[kind]) << int(kind);
}

TEST(QuoteForShell, OnlyPlainNamesStayBare) {
  struct Case {
    std::string path, word;
  } cases[] = {
      {"/srv/area1/NEW.ZIP", "/srv/area1/NEW.ZIP"},
      {"a+b,c:d@e%f=g_h-i.ZIP", "a+b,c:d@e%f=g_h-i.ZIP"},
      {"-R.ZIP", "./-R.ZIP"},
      {"-X Y.ZIP", "'./-X Y.ZIP'"},
      {"MY GAME.ZIP", "'MY GAME.ZIP'"},
      {"A;B.ZIP", "'A;B.ZIP'"},
      {"IT'S.ZIP", "'IT'\\''S.ZIP'"},
      {"$(RM).ZIP", "'$(RM).ZIP'"},
      {"A\nB", "'A\nB'"},
      {"", "''"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteForShell(c.path), c.word) << c.path;
}

TEST(StandInDirectory, BesideTheProgramsBin) {
  EXPECT_EQ(StandInDirectory("/usr/local/bin/gleano"), "/usr/local/libexec/diztools");
  EXPECT_EQ(StandInDirectory("/home/s/diztools/build/bin/kesto"), "/home/s/diztools/build/libexec/diztools");
}

TEST(ChildEnvironment, AppendsTheStandInsToPath) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ChildEnvironment(V{"HOME=/root", "PATH=/usr/bin:/bin"}, "/x/libexec/diztools"),
            (V{"HOME=/root", "PATH=/usr/bin:/bin:/x/libexec/diztools"}));
  EXPECT_EQ(ChildEnvironment(V{"PATH="}, "/d"), (V{"PATH=/d"}));
  EXPECT_EQ(ChildEnvironment(V{"HOME=/"}, "/d"), (V{"HOME=/", "PATH=/usr/local/bin:/usr/bin:/bin:/d"}));
  // Empty and relative elements name the current directory: left out.
  EXPECT_EQ(ChildEnvironment(V{"PATH=:/usr/bin::.:bin:./x:/bin:"}, "/d"), (V{"PATH=/usr/bin:/bin:/d"}));
  EXPECT_EQ(ChildEnvironment(V{"PATH=."}, "libexec/diztools"), (V{"PATH=/usr/local/bin:/usr/bin:/bin"}));
}

TEST(EnvironmentValue, WholeNamesOnly) {
  const std::vector<std::string> env = {"COMSPECX=/bin/no", "COMSPEC=/bin/bash", "EMPTY=", "COMSPEC=/bin/later"};
  EXPECT_EQ(EnvironmentValue(env, "COMSPEC"), "/bin/bash");
  EXPECT_EQ(EnvironmentValue(env, "EMPTY"), "");
  EXPECT_EQ(EnvironmentValue(env, "COMSPE"), "");
  EXPECT_EQ(EnvironmentValue(env, "UNSET"), "");
}

}  // namespace
}  // namespace diz

namespace diz {
namespace {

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
      std::string line = BuildCommandLine(kind, path);
      if (line.ends_with(kNullSuffix)) line.resize(line.size() - kNullSuffix.size());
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
