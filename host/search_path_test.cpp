// The PATH rules of both families, with a made-up set of program files.
#include "host/search_path.h"

#include <set>

#include <gtest/gtest.h>

namespace diz {
namespace {

// Looked up by exact spelling, so a candidate built with a doubled or wrong slash is not found:
// "/opt/bin/" must give "/opt/bin/tool", not "/opt/bin//tool".
const std::set<std::string> kPrograms = {"/opt/bin/tool", "/usr/bin/tool", "C:\\Tools\\tool.exe",
                                         "\\\\srv\\bin\\tool.exe", "D:/x/tool.exe", "/bin/7zz"};
// ProgramCheck is a plain function pointer and can carry no state, hence the set at namespace
// scope.
bool IsProgram(const std::string& path) { return kPrograms.count(path) != 0; }

TEST(SearchPath, TheFirstAbsoluteElementThatHoldsTheProgram) {
  struct Row {
    HostFamily family;
    std::string name, path, want;
  } rows[] = {
      {HostFamily::kPosix, "tool", "/usr/bin:/opt/bin", "/usr/bin/tool"},
      {HostFamily::kPosix, "tool", "/opt/bin/:/usr/bin", "/opt/bin/tool"},
      {HostFamily::kPosix, "tool", ".:bin::/opt/bin", "/opt/bin/tool"},  // relative ones passed over
      {HostFamily::kPosix, "tool", "", ""},
      {HostFamily::kPosix, "tool", "/nowhere", ""},
      {HostFamily::kPosix, "bin/tool", "/usr", ""},  // a path is not searched
      {HostFamily::kPosix, "", "/usr/bin", ""},
      {HostFamily::kPosix, "tool", "C:\\Tools", ""},  // no absolute element here
      {HostFamily::kWindows, "tool.exe", "C:\\WINDOWS;C:\\Tools", "C:\\Tools\\tool.exe"},
      {HostFamily::kWindows, "tool.exe", ";.;Tools;C:Tools;\\\\srv\\bin", "\\\\srv\\bin\\tool.exe"},
      {HostFamily::kWindows, "tool.exe", "D:/x/", "D:/x/tool.exe"},
      {HostFamily::kWindows, "tool.exe", "/opt/bin:/usr/bin", ""},  // ':' is no separator there
      {HostFamily::kWindows, "x\\tool.exe", "C:\\Tools", ""},
      {HostFamily::kWindows, "C:tool.exe", "C:\\Tools", ""},
  };
  // Each row names its family, so the Windows rows are checked on a POSIX host as well.
  for (const Row& row : rows)
    EXPECT_EQ(SearchProgram(row.name, row.path, IsProgram, row.family), row.want) << row.name << " on " << row.path;
}

TEST(SearchPath, AbsoluteAndLeadingElements) {
  // Empty elements stand at the front, in the middle and at the end; none may leave a stray ':' in
  // the joined result.
  EXPECT_EQ(AbsolutePathElements(":/usr/bin::.:bin:./x:/bin:", HostFamily::kPosix), "/usr/bin:/bin");
  EXPECT_EQ(AbsolutePathElements("C:\\W;;.;bin;C:t;\\\\s\\b", HostFamily::kWindows), "C:\\W;\\\\s\\b");
  // "/c" is absolute but comes after the empty element, so it is left out here, where
  // AbsolutePathElements would keep it.
  EXPECT_EQ(LeadingAbsoluteElements("/a:/b::/c", HostFamily::kPosix), "/a:/b");
  // The slash at the end belongs to the element and stays.
  EXPECT_EQ(LeadingAbsoluteElements("/a:/b/", HostFamily::kPosix), "/a:/b/");
  EXPECT_EQ(LeadingAbsoluteElements("bin:/a", HostFamily::kPosix), "");
  EXPECT_EQ(LeadingAbsoluteElements("C:\\a;b", HostFamily::kWindows), "C:\\a");
}

TEST(SearchPath, ThePathOfAnEnvironment) {
  using V = std::vector<std::string>;
  // The first of two entries with the same name wins.
  EXPECT_EQ(SearchPathOf(V{"HOME=/", "PATH=/x:/y", "PATH=/z"}, HostFamily::kPosix), "/x:/y");
  // Case counts on POSIX, so "Path" is another variable and PATH is unset.
  EXPECT_EQ(SearchPathOf(V{"Path=C:\\W"}, HostFamily::kPosix), kDefaultSearchPath);
  EXPECT_EQ(SearchPathOf(V{"Path=C:\\W"}, HostFamily::kWindows), "C:\\W");
  // "PATHX" must not pass for PATH, and a PATH that is set but empty must not turn into the
  // default.
  EXPECT_EQ(SearchPathOf(V{"PATHX=/x", "PATH="}, HostFamily::kPosix), "");
  EXPECT_EQ(SearchPathOf(V{}, HostFamily::kPosix), kDefaultSearchPath);
  EXPECT_EQ(ValueIn(V{"ProgramFiles=C:\\P"}, "PROGRAMFILES", HostFamily::kWindows), "C:\\P");
  EXPECT_EQ(ValueIn(V{"ProgramFiles=C:\\P"}, "PROGRAMFILES", HostFamily::kPosix), std::nullopt);
  // An empty value is still a value: the search ends at "A=" and does not go on to "A=2".
  EXPECT_EQ(ValueIn(V{"A=", "A=2"}, "A", HostFamily::kPosix), "");
}

// What cmd.exe would run for a command name, among made-up files: the
// current folder first, then PATH in order; a name with an extension as
// given, one without with each PATHEXT extension in turn.
const std::set<std::string> kCmdFiles = {
    ".\\GAME.BAT",           "C:\\USER\\PKUNZIP.EXE", "C:\\USER\\ACE.BAT",    "C:\\D\\libexec\\PKUNZIP.EXE",
    "C:\\D\\libexec\\ACE.EXE", "C:\\D\\libexec\\ARJ.EXE", "C:\\Q R\\ZOO.EXE",     "C:\\PLAIN\\ACE",
    "C:\\CMDS\\ACE.CMD"};
bool IsCmdFile(const std::string& path) { return kCmdFiles.count(path) != 0; }

TEST(SearchCommand, AsCmdExeFindsTheCommandsProgram) {
  const std::string ours = "C:\\D\\libexec";
  struct Row {
    std::string name, cwd, path, pathext, want;
  } rows[] = {
      {"PKUNZIP.EXE", ".", ours, "", ours + "\\PKUNZIP.EXE"},
      {"PKUNZIP.EXE", ".", "C:\\USER;" + ours, "", "C:\\USER\\PKUNZIP.EXE"},  // the user's own first
      {"PKUNZIP.EXE", ".", ours + ";C:\\USER", "", ours + "\\PKUNZIP.EXE"},
      {"ACE", ".", ours, "", ours + "\\ACE.EXE"},
      {"ACE", ".", "C:\\USER;" + ours, "", "C:\\USER\\ACE.BAT"},  // .BAT in a folder before ours
      {"ACE", ".", "C:\\CMDS;" + ours, ".COM;.EXE;.BAT", ours + "\\ACE.EXE"},  // .CMD is no command here
      {"ACE", ".", "C:\\CMDS;" + ours, "", "C:\\CMDS\\ACE.CMD"},
      {"ACE", ".", "C:\\PLAIN;" + ours, "", ours + "\\ACE.EXE"},  // no extension: never as given
      {"ACE", ".", ours, ".COM;.BAT", ""},                          // .EXE is not tried
      {"ACE", ".", ours, ";;.EXE;", ours + "\\ACE.EXE"},
      {"ARJ.EXE", ".", "C:\\D\\libexec\\", "", "C:\\D\\libexec\\ARJ.EXE"},
      {"GAME.BAT", ".", ours, "", ".\\GAME.BAT"},  // the current folder before PATH
      {"GAME", ".", ours, "", ".\\GAME.BAT"},
      {"GAME", ".", ours, ".EXE", ""},
      {"ZOO.EXE", ".", "\"C:\\Q R\";" + ours, "", "C:\\Q R\\ZOO.EXE"},  // quotes around an element
      {"ZOO.EXE", ".", ";;" + ours, "", ""},
      {"ZOO.EXE", ".", "", "", ""},
      {"libexec\\ARJ.EXE", "C:\\D", "", "", ""},  // a path is no name to search for
  };
  for (const Row& row : rows)
    EXPECT_EQ(SearchCommand(row.name, row.cwd, row.path, row.pathext, IsCmdFile), row.want)
        << row.name << " on " << row.path << " with " << row.pathext;
}

TEST(SameWindowsPath, AsWindowsComparesThem) {
  EXPECT_TRUE(SameWindowsPath("C:\\Windows\\system32\\cmd.exe", "c:\\WINDOWS\\System32\\CMD.EXE"));
  EXPECT_TRUE(SameWindowsPath("C:/D/libexec/diztools/", "C:\\D\\LIBEXEC\\diztools"));
  EXPECT_TRUE(SameWindowsPath("C:\\", "c:\\"));
  EXPECT_FALSE(SameWindowsPath("C:\\", "C:"));
  EXPECT_FALSE(SameWindowsPath("C:\\Windows\\cmd.exe", "C:\\Windows\\system32\\cmd.exe"));
  EXPECT_FALSE(SameWindowsPath("C:\\tools\\cmd.exe", "D:\\tools\\cmd.exe"));
}

}  // namespace
}  // namespace diz
