/*
 * These tests drive the settings code at two levels: single configuration lines fed to
 * ApplyConfigLine, and whole files found and read by ReadConfiguration. Most are tables of cases,
 * where each row starts from a default ImporterSettings so that nothing leaks from one row to the
 * next. The file tests build a temporary directory, point HomeDir at it and then check the return
 * value, the settings and the shared IoStatus. HomeDir has to be set before ReadConfiguration is
 * called, and here it ends in a slash.
 */
#include "importer/settings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/io_status.h"
#include "tests/support/support.h"
#include "text/text.h"

namespace diz {
namespace {

// Applies the lines in order to one fresh object, so a row with several lines shows how a later
// line adds to or replaces an earlier one.
ImporterSettings Apply(const std::vector<std::string>& lines) {
  ImporterSettings settings;
  for (const std::string& line : lines) ApplyConfigLine(line, &settings);
  return settings;
}

// Copies just the first ExcludeCount slots, so a test compares the entries in use and their order,
// not whatever lies beyond them.
std::vector<std::string> Excludes(const ImporterSettings& s) {
  return std::vector<std::string>(s.ExcludeList.begin(), s.ExcludeList.begin() + s.ExcludeCount);
}

// Every row checks all four fields, so it also proves that a key leaves the others at their
// defaults. The 90-character text shows the limit: 79 characters are kept and the rest dropped.
TEST(Configuration, Keys) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> excludes;
    std::string missing;
    std::string replace;
    bool cleanup;
  } cases[] = {
      {{}, {}, "Soon to be described", "", false},
      {{"exclude files.bbs"}, {"FILES.BBS"}, "Soon to be described", "", false},
      {{"EXCLUDE A.ZIP B.ZIP"}, {"A.ZIP"}, "Soon to be described", "", false},
      {{"   %EXCLUDE A.ZIP", "\t%", "% comment"}, {}, "Soon to be described", "", false},
      {{"EXCLUDE %A.ZIP"}, {"%A.ZIP"}, "Soon to be described", "", false},
      {{"EXCLUDE"}, {""}, "Soon to be described", "", false},  // an empty slot
      {{"  \tEXCLUDE \t a.zip"}, {"A.ZIP"}, "Soon to be described", "", false},
      {{"EXCLUDE\tA.ZIP"}, {}, "Soon to be described", "", false},  // key EXCLUDE\tA.ZIP
      {{"MISSINGTXT    Not yet  "}, {}, "Not yet  ", "", false},
      {{"MISSINGTXT"}, {}, "", "", false},
      {{"missingtxt A", "MISSINGTXT B\tc"}, {}, "B\tc", "", false},
      {{"MISSINGTXT " + std::string(90, 'm')}, {}, std::string(79, 'm'), "", false},
      {{"REPLACEHIGH xyz"}, {}, "Soon to be described", "x", false},
      {{"REPLACEHIGH #", "REPLACEHIGH"}, {}, "Soon to be described", "", false},
      {{"cleanup"}, {}, "Soon to be described", "", true},
      {{"CLEANUP no"}, {}, "Soon to be described", "", true},
      {{"CLEANUPS", "CLEAN", "", "   ", "\t"}, {}, "Soon to be described", "", false},
  };
  for (const Case& c : cases) {
    const ImporterSettings s = Apply(c.lines);
    const std::string what = c.lines.empty() ? "(none)" : c.lines[0];
    EXPECT_EQ(Excludes(s), c.excludes) << what;
    EXPECT_EQ(s.MissingText, c.missing) << what;
    EXPECT_EQ(s.ReplaceHigh, c.replace) << what;
    EXPECT_EQ(s.CleanupWanted, c.cleanup) << what;
  }
}

// CONTMARK takes one visible character; anything else means no mark, and
// the last line wins.
TEST(Settings, ContinuationMark) {
  // A mark of 0 stands for none. A bare CONTMARK after a valid one must return to 0, not keep the
  // earlier mark; "||" is refused because the first word is longer than one character, while "|
  // and more" is accepted.
  struct Case {
    std::vector<std::string> lines;
    char mark;
  } cases[] = {
      {{}, 0},
      {{"CONTMARK |"}, '|'},
      {{"contmark +"}, '+'},
      {{"CONTMARK !"}, '!'},
      {{"CONTMARK ~"}, '~'},
      {{"CONTMARK | and more"}, '|'},
      {{"CONTMARK"}, 0},
      {{"CONTMARK ||"}, 0},
      {{"CONTMARK \x7F"}, 0},
      {{"CONTMARK \xB3"}, 0},
      {{"CONTMARK \t|"}, '|'},
      {{"CONTMARK |", "CONTMARK"}, 0},
      {{"CONTMARK |", "CONTMARK +"}, '+'},
      {{"CONTMARKS |"}, 0},
  };
  for (const Case& c : cases) {
    // The label is the last line, since that is the one that decides the mark.
    EXPECT_EQ(Apply(c.lines).ContMark, c.mark) << (c.lines.empty() ? "(none)" : c.lines.back());
  }
}

// REDESCRIBE is a flag as CLEANUP is: in any case, further words
// ignored, the whole word only; it sets nothing else.
TEST(Settings, Redescribe) {
  // The last row applies four near misses to one object: if any of them set the flag, the row
  // fails, though the label names just the first.
  struct Case {
    std::vector<std::string> lines;
    bool redescribe;
  } cases[] = {
      {{}, false},
      {{"REDESCRIBE"}, true},
      {{"  redescribe"}, true},
      {{"ReDescribe later"}, true},
      {{"REDESCRIBES", "REDESCRIB", "%REDESCRIBE", "% REDESCRIBE"}, false},
  };
  for (const Case& c : cases) {
    const ImporterSettings s = Apply(c.lines);
    const std::string what = c.lines.empty() ? "(none)" : c.lines[0];
    EXPECT_EQ(s.RedescribeWanted, c.redescribe) << what;
    EXPECT_FALSE(s.CleanupWanted) << what;
  }
}

// Names count from 1 and slots from 0, so F100.ZIP belongs in slot 99. The 101st line must be
// dropped without overwriting a slot or raising the count.
TEST(Configuration, AHundredExcludesAtMost) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 101; ++i) lines.push_back("EXCLUDE F" + std::to_string(i) + ".ZIP");
  const ImporterSettings s = Apply(lines);
  // Asserted, not just expected, so the slots are not read when the count is wrong.
  ASSERT_EQ(s.ExcludeCount, 100);
  EXPECT_EQ(s.ExcludeList[0], "F1.ZIP");
  EXPECT_EQ(s.ExcludeList[99], "F100.ZIP");
}

// Unlike keys and the MISSINGTXT text, an exclude name of 200 characters must survive uncut.
TEST(Configuration, LongHostNamesAreExcludedWhole) {
  const std::string name(200, 'n');
  EXPECT_EQ(Excludes(Apply({"EXCLUDE " + name})), std::vector<std::string>{UpperString(name)});
}

// The UTF-8 pair C3 A4 stays as it is while the ASCII letters around it are upper-cased. The lone
// byte 84 is not valid UTF-8 and is upper-cased as a DOS code page character, to 8E.
TEST(Configuration, Utf8ExcludesKeepTheirMultiByteCharacters) {
  EXPECT_EQ(Excludes(Apply({"EXCLUDE b\xC3\xA4r.zip", "EXCLUDE b\x84r.zip"})),
            (std::vector<std::string>{"B\xC3\xA4R.ZIP", "B\x8eR.ZIP"}));
}

// The key ends at the first space and comes back in upper case; 40 letters give 30.
TEST(Configuration, KeysAreCutToThirtyCharacters) {
  EXPECT_EQ(ConfigKey("  cleanup now"), "CLEANUP");
  EXPECT_EQ(ConfigKey(std::string(40, 'k')), std::string(30, 'K'));
}

TEST(Configuration, ReadFromTheHomeDirectory) {
  testing::TempDir dir;
  ImporterSettings settings;
  settings.HomeDir = dir.path() + "/";
  // With no file there the read reports false, yet must leave IoStatus at 0 so that later checks
  // don't see a stale error.
  EXPECT_FALSE(ReadConfiguration(&settings));
  EXPECT_EQ(IoStatus, 0);

  // Host line ends, a lower-case host name and a Ctrl-Z end mark.
  testing::WriteFile(dir / "kesto.cfg", "EXCLUDE A.ZIP\nCLEANUP\r\n\x1A" "EXCLUDE B.ZIP\r\n");
  ASSERT_TRUE(ReadConfiguration(&settings));
  // B.ZIP stands after the Ctrl-Z, so its absence shows that reading stopped at the mark.
  EXPECT_EQ(Excludes(settings), std::vector<std::string>{"A.ZIP"});
  EXPECT_TRUE(settings.CleanupWanted);
}

TEST(Configuration, ADirectoryCannotBeOpened) {
  testing::TempDir dir;
  // A directory under the file's own name makes the open fail even though the name exists.
  ASSERT_EQ(::mkdir((dir / "KESTO.CFG").c_str(), 0755), 0);
  ImporterSettings settings;
  settings.HomeDir = dir.path() + "/";
  EXPECT_FALSE(ReadConfiguration(&settings));
  EXPECT_EQ(IoStatus, 0);
}

// The path must end in "/bin/", in lower case; that last part is then swapped for "etc/diztools/".
// An empty result means there is no installed directory for that home.
TEST(Configuration, InstalledConfigDir) {
  struct Case {
    const char* home;
    const char* installed;
  } cases[] = {
      {"/usr/bin/", "/etc/diztools/"},
      {"/usr/local/bin/", "/usr/local/etc/diztools/"},
      {"/opt/diz/bin/", "/opt/diz/etc/diztools/"},
      {"/bin/", "/etc/diztools/"},
      {"/srv/usr/bin/", "/srv/usr/etc/diztools/"},  // only /usr itself keeps it in /etc
      {"/home/sysop/tools/", ""},
      {"/usr/sbin/", ""},
      {"/usr/BIN/", ""},
      {"/usr/bin/x/", ""},
      {"./", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(InstalledConfigDir(c.home), c.installed) << c.home;
}

// An installed layout: PREFIX/bin/ and PREFIX/etc/diztools/.
TEST(Configuration, TheInstalledFileWhenTheProgramsDirectoryHasNone) {
  enum Own { kNone, kFile, kDirectory };
  struct Case {
    Own own;
    bool installed;
    bool read;
    // Compared only in rows where the read succeeds.
    const char* excluded;
  } cases[] = {
      {kNone, true, true, "ETC.ZIP"},
      {kFile, true, true, "BIN.ZIP"},     // the program's own file wins
      {kDirectory, true, false, ""},      // one that cannot be opened is not passed over
      {kNone, false, false, ""},
  };
  for (const Case& c : cases) {
    // A new prefix for each row, so a file left by one case cannot satisfy the next.
    testing::TempDir prefix;
    ::mkdir((prefix / "bin").c_str(), 0755);
    ::mkdir((prefix / "etc").c_str(), 0755);
    ::mkdir((prefix / "etc/diztools").c_str(), 0755);
    if (c.own == kFile) testing::WriteFile(prefix / "bin/KESTO.CFG", "EXCLUDE BIN.ZIP\r\n");
    if (c.own == kDirectory) ::mkdir((prefix / "bin/KESTO.CFG").c_str(), 0755);
    if (c.installed) testing::WriteFile(prefix / "etc/diztools/KESTO.CFG", "EXCLUDE ETC.ZIP\r\n");
    ImporterSettings settings;
    settings.HomeDir = prefix / "bin/";
    EXPECT_EQ(ReadConfiguration(&settings), c.read) << c.own << c.installed;
    // Holds in every row, including the one where the directory blocks the open.
    EXPECT_EQ(IoStatus, 0);
    if (c.read) {
      EXPECT_EQ(Excludes(settings), std::vector<std::string>{c.excluded});
    }
  }
}

}  // namespace
}  // namespace diz
