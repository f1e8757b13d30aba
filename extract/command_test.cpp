#include "extract/command.h"

#include <gtest/gtest.h>

namespace diz {
namespace {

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
