#include "extract/command.h"

#include <gtest/gtest.h>

#include "host/host.h"

namespace diz {
namespace {

TEST(BuildCommandLine, EveryKindWithItsSuffix) {
  // Indexed by the kind's number. Slot 0 only keeps the rows aligned: the loop starts at 1, so the
  // null pointer is never compared. The LHA.EXE and SQZ.EXE rows carry no redirection.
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
  // A kind added without its row stops the build here instead of letting the loop read past the
  // array.
  static_assert(std::size(expected) == kLastKind + 1);
  for (ArchiveKind kind = 1; kind <= kLastKind; ++kind)
    EXPECT_EQ(BuildCommandLine(kind, "/srv/a/NEW.ZIP", kPosixCommands), expected[kind]) << int(kind);
}

TEST(BuildCommandLine, CmdKeepsTheDosForm) {
  EXPECT_EQ(BuildCommandLine(3, "C:\\BBS\\AREA1\\NEW.ZIP", kCmdCommands),
            "PKUNZIP.EXE -o -ed -3 -- C:\\BBS\\AREA1\\NEW.ZIP FILE_ID.DIZ >NUL");
  // LHA.EXE gets no redirection here either: whether there is one hangs on the kind, and the shell
  // only decides between /dev/null and NUL.
  EXPECT_EQ(BuildCommandLine(6, "C:\\A\\NEW.LZH", kCmdCommands), "LHA.EXE e /cm C:\\A\\NEW.LZH FILE_ID.DIZ");
  EXPECT_EQ(BuildCommandLine(kSevenZ, "C:\\A B\\NEW.7Z", kCmdCommands), "UN7Z e -y \"C:\\A B\\NEW.7Z\" FILE_ID.DIZ >NUL");
  EXPECT_EQ(BuildCommandLine(kTar, "-X.TGZ", kCmdCommands), "UNTAR -xf .\\-X.TGZ FILE_ID.DIZ >NUL");
}

TEST(QuoteForShell, OnlyPlainNamesStayBare) {
  // The ./ goes on before the quoting, so it lies inside the quotes when the name also has a
  // space. A single quote closes the quoted text, follows as \' and opens it again: IT'S gives
  // 'IT' then \' then 'S.ZIP'. An empty name needs '' or the argument would vanish.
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
  // The program's name and its directory are dropped and libexec/diztools is put in their place.
  EXPECT_EQ(InstalledStandInsDirectory("/usr/local/bin/gleano", kPosixPaths), "/usr/local/libexec/diztools");
  EXPECT_EQ(InstalledStandInsDirectory("/home/s/diztools/build/bin/kesto", kPosixPaths),
            "/home/s/diztools/build/libexec/diztools");
  EXPECT_EQ(InstalledStandInsDirectory("C:\\DIZTOOLS\\BIN\\KESTO.EXE", kWindowsPaths), "C:\\DIZTOOLS\\libexec\\diztools");
}

TEST(ChildEnvironment, AppendsTheStandInsToPath) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ChildEnvironment(V{"HOME=/root", "PATH=/usr/bin:/bin"}, "/x/libexec/diztools", kPosixCommands),
            (V{"HOME=/root", "PATH=/usr/bin:/bin:/x/libexec/diztools"}));
  // An empty PATH must not yield ":/d", whose empty first element would name the current
  // directory.
  EXPECT_EQ(ChildEnvironment(V{"PATH="}, "/d", kPosixCommands), (V{"PATH=/d"}));
  // These calls leave the commands to the host's default, so their expected values hold on POSIX
  // only.
  if (kHostFamily == HostFamily::kPosix) {
    EXPECT_EQ(ChildEnvironment(V{"HOME=/"}, "/d"), (V{"HOME=/", "PATH=/usr/local/bin:/usr/bin:/bin:/d"}));
    // Here Path is a different variable: it passes through untouched, and PATH is added with the
    // default directories.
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

// The files cmd.exe could find, by names in any case: the stand-ins'
// copies, a user's programs and a batch file.
bool IsCmdFile(const std::string& path) {
  static const std::vector<std::string> files = {
      "C:\\D\\libexec\\diztools\\PKUNZIP.EXE", "C:\\D\\libexec\\diztools\\ACE.EXE",
      "C:\\D\\libexec\\diztools\\JAR16.EXE",   "C:\\USER\\PKUNZIP.EXE",
      "C:\\USER\\ACE.BAT",                    ".\\ARJ.EXE",
      "C:\\D\\libexec\\diztools\\ARJ.EXE"};
  // Compared as Windows does, so a PATH element written in capitals still finds its file.
  for (const std::string& f : files)
    if (SameWindowsPath(f, path)) return true;
  return false;
}

TEST(CmdRunsStandIn, OnlyTheSystemsCmdThatWouldRunOurCopy) {
  const std::string cmd = "C:\\WINDOWS\\system32\\cmd.exe", ours = "C:\\D\\libexec\\diztools";
  // An empty pathext stands for a list with both .EXE and .BAT, as the ACE rows show. Directories
  // are tried in order before extensions matter: with C:\USER first, its ACE.BAT wins over our
  // ACE.EXE further on.
  struct Row {
    std::string program, comspec, path, pathext;
    bool direct;
  } rows[] = {
      {"PKUNZIP.EXE", cmd, "C:\\WINDOWS;" + ours, "", true},
      {"PKUNZIP.EXE", "c:/windows/SYSTEM32/CMD.EXE", "C:\\WINDOWS;" + ours, "", true},  // as Windows compares
      {"PKUNZIP.EXE", "C:\\Tools\\cmd.exe", ours, "", false},                        // another interpreter
      {"PKUNZIP.EXE", "C:\\WINDOWS\\system32\\tcc.exe", ours, "", false},
      {"PKUNZIP.EXE", cmd, "C:\\USER;" + ours, "", false},  // the user's own before ours
      {"PKUNZIP.EXE", cmd, ours + ";C:\\USER", "", true},
      {"PKUNZIP.EXE", cmd, "C:\\D\\LIBEXEC\\DIZTOOLS\\", "", true},
      {"ACE", cmd, ours, "", true},                          // as ACE.EXE
      {"ACE", cmd, "C:\\USER;" + ours, "", false},          // ACE.BAT comes first
      {"ACE", cmd, "C:\\USER;" + ours, ".COM;.EXE", true},  // unless .BAT is no command
      {"ACE", cmd, ours, ".COM;.BAT", false},                 // nor .EXE: cmd.exe runs nothing
      {"JAR16", cmd, ours, "", true},
      {"ARJ.EXE", cmd, ours, "", false},  // one in the current directory comes first
      {"RAR.EXE", cmd, ours, "", false},  // not there at all
  };
  for (const Row& row : rows)
    EXPECT_EQ(CmdRunsStandIn(row.program, row.comspec, cmd, row.path, row.pathext, ours, IsCmdFile), row.direct)
        << row.program << " " << row.comspec << " " << row.path << " " << row.pathext;
}

TEST(EnvironmentValue, WholeNamesOnly) {
  // COMSPECX comes first to catch a match on the beginning of a name, and the second COMSPEC shows
  // that the earlier entry wins.
  const std::vector<std::string> env = {"COMSPECX=/bin/no", "COMSPEC=/bin/bash", "EMPTY=", "COMSPEC=/bin/later"};
  // (Windows: the same, names compared in any case.)
  EXPECT_EQ(EnvironmentValue(env, "COMSPEC"), "/bin/bash");
  // A variable set to nothing and one that is not set give the same answer, so a caller cannot
  // tell them apart.
  EXPECT_EQ(EnvironmentValue(env, "EMPTY"), "");
  EXPECT_EQ(EnvironmentValue(env, "COMSPE"), "");
  EXPECT_EQ(EnvironmentValue(env, "UNSET"), "");
  EXPECT_EQ(EnvironmentValue({"ComSpec=C:\\CMD.EXE"}, "COMSPEC", kCmdCommands), "C:\\CMD.EXE");
  EXPECT_EQ(EnvironmentValue({"ComSpec=C:\\CMD.EXE"}, "COMSPEC", kPosixCommands), "");
}

}  // namespace
}  // namespace diz
