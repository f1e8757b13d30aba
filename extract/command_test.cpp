#include "extract/command.h"

#include <gtest/gtest.h>

#include "host/host.h"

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
      "UN7Z e -y /srv/a/NEW.ZIP FILE_ID.DIZ >/dev/null",
      "UNTAR -xf /srv/a/NEW.ZIP FILE_ID.DIZ >/dev/null",
  };
  static_assert(std::size(expected) == kLastKind + 1);
  for (ArchiveKind kind = 1; kind <= kLastKind; ++kind)
    EXPECT_EQ(BuildCommandLine(kind, "/srv/a/NEW.ZIP", kPosixCommands), expected[kind]) << int(kind);
}

TEST(BuildCommandLine, CmdKeepsTheDosForm) {
  EXPECT_EQ(BuildCommandLine(3, "C:\\BBS\\AREA1\\NEW.ZIP", kCmdCommands),
            "PKUNZIP.EXE -o -ed -3 -- C:\\BBS\\AREA1\\NEW.ZIP FILE_ID.DIZ >NUL");
  EXPECT_EQ(BuildCommandLine(6, "C:\\A\\NEW.LZH", kCmdCommands), "LHA.EXE e /cm C:\\A\\NEW.LZH FILE_ID.DIZ");
  EXPECT_EQ(BuildCommandLine(kSevenZ, "C:\\A B\\NEW.7Z", kCmdCommands), "UN7Z e -y \"C:\\A B\\NEW.7Z\" FILE_ID.DIZ >NUL");
  EXPECT_EQ(BuildCommandLine(kTar, "-X.TGZ", kCmdCommands), "UNTAR -xf .\\-X.TGZ FILE_ID.DIZ >NUL");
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

// cmd.exe passes these on unchanged (no variable is named "PATH" with its
// quotes); the program's C runtime joins the pieces into the one name.
TEST(QuoteForCmd, OnlyPlainNamesStayBare) {
  struct Case {
    std::string path, word;
  } cases[] = {
      {"C:\\BBS\\AREA1\\NEW.ZIP", "C:\\BBS\\AREA1\\NEW.ZIP"},
      {"D:/bbs/new-1+2.zip", "D:/bbs/new-1+2.zip"},
      {"-R.ZIP", ".\\-R.ZIP"},
      {"MY GAME.ZIP", "\"MY GAME.ZIP\""},
      {"A&B.ZIP", "\"A&B.ZIP\""},
      {"%PATH%.ZIP", "%\"PATH\"%\".ZIP\""},
      {"A%%B!C!.ZIP", "\"A\"%%\"B\"!\"C\"!\".ZIP\""},
      {"C:\\A B\\%X.ZIP", "\"C:\\A B\\\\\"%\"X.ZIP\""},
      {"A\"B", "\"A\"\\^\"\"B\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteForCmd(c.path), c.word) << c.path;
}

TEST(InstalledStandInsDirectory, BesideTheProgramsBin) {
  EXPECT_EQ(InstalledStandInsDirectory("/usr/local/bin/gleano", kPosixPaths), "/usr/local/libexec/diztools");
  EXPECT_EQ(InstalledStandInsDirectory("/home/s/diztools/build/bin/kesto", kPosixPaths),
            "/home/s/diztools/build/libexec/diztools");
  EXPECT_EQ(InstalledStandInsDirectory("C:\\DIZTOOLS\\BIN\\KESTO.EXE", kWindowsPaths), "C:\\DIZTOOLS\\libexec\\diztools");
}

TEST(ChildEnvironment, AppendsTheStandInsToPath) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ChildEnvironment(V{"HOME=/root", "PATH=/usr/bin:/bin"}, "/x/libexec/diztools", kPosixCommands),
            (V{"HOME=/root", "PATH=/usr/bin:/bin:/x/libexec/diztools"}));
  EXPECT_EQ(ChildEnvironment(V{"PATH="}, "/d", kPosixCommands), (V{"PATH=/d"}));
  if (kHostFamily == HostFamily::kPosix) {
    EXPECT_EQ(ChildEnvironment(V{"HOME=/"}, "/d"), (V{"HOME=/", "PATH=/usr/local/bin:/usr/bin:/bin:/d"}));
    EXPECT_EQ(ChildEnvironment(V{"Path=C:\\W"}, "/d"), (V{"Path=C:\\W", "PATH=/usr/local/bin:/usr/bin:/bin:/d"}));
    EXPECT_EQ(ChildEnvironment(V{"PATH=."}, "libexec/diztools"), (V{"PATH=/usr/local/bin:/usr/bin:/bin"}));
  }
  // Empty and relative elements name the current directory: left out.
  EXPECT_EQ(ChildEnvironment(V{"PATH=:/usr/bin::.:bin:./x:/bin:"}, "/d", kPosixCommands),
            (V{"PATH=/usr/bin:/bin:/d"}));
  // Windows spells it Path; one entry, whatever its case, gets the folder.
  EXPECT_EQ(ChildEnvironment(V{"Path=C:\\WINDOWS;;.;bin;C:tools;\\\\srv\\bin", "PATH=X"}, "C:\\D\\libexec\\diztools",
                             kCmdCommands),
            (V{"Path=C:\\WINDOWS;\\\\srv\\bin;C:\\D\\libexec\\diztools"}));
}

TEST(EnvironmentValue, WholeNamesOnly) {
  const std::vector<std::string> env = {"COMSPECX=/bin/no", "COMSPEC=/bin/bash", "EMPTY=", "COMSPEC=/bin/later"};
  // (Windows: the same, names compared in any case.)
  EXPECT_EQ(EnvironmentValue(env, "COMSPEC"), "/bin/bash");
  EXPECT_EQ(EnvironmentValue(env, "EMPTY"), "");
  EXPECT_EQ(EnvironmentValue(env, "COMSPE"), "");
  EXPECT_EQ(EnvironmentValue(env, "UNSET"), "");
  EXPECT_EQ(EnvironmentValue({"ComSpec=C:\\CMD.EXE"}, "COMSPEC", kCmdCommands), "C:\\CMD.EXE");
  EXPECT_EQ(EnvironmentValue({"ComSpec=C:\\CMD.EXE"}, "COMSPEC", kPosixCommands), "");
}

}  // namespace
}  // namespace diz
