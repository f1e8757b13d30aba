// The collector end to end: the real program in real directories.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/small_disk.h"
#include "tests/support/support.h"
#include "version.h"

namespace diz {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Expected text is built as raw single bytes, the form seen under the C locale; the rule is 39
// bytes of 0xC4. DIZ_VERSION must be a string literal macro, because it is joined to its
// neighbours by literal concatenation.
const std::string kBanner = "\r\nGLEANO " DIZ_VERSION " by Orvand, Velmar\r\n" + std::string(39, '\xC4') + "\r\n";
const std::string kNotFound = "* FILE_ID.DIZ NOT FOUND *";

// A section heading ends in a blank line. A mask that matches no file leaves just this text, so
// several sections can be expected by simply adding headers and entries.
std::string Header(const std::string& mask) { return "\r\nExtract of: " + mask + "\r\n\r\n"; }

using testing::ReportEntry;

// A scratch work directory, an area, and a folder for fake programs.
class GleanoTest : public ::testing::Test {
 protected:
  // Runs the program with work_ as current directory, which is where GLEANO.TXT lands and where
  // Report() looks for it. The vectors are taken by value, so the program path can be put in front
  // without touching the caller's list.
  testing::RunResult Gleano(std::vector<std::string> args, std::vector<std::string> env = {},
                            std::vector<std::string> unset = {}) {
    args.insert(args.begin(), testing::BinPath("gleano"));
    testing::RunOptions options;
    options.cwd = work_.path();
    options.set_env = std::move(env);
    options.unset_env = std::move(unset);
    return testing::Run(args, options);
  }
  std::string Report() { return ReadFile(work_ / "GLEANO.TXT"); }
  // The pattern is handed over as one argument with no shell in between, so the wildcard arrives
  // unexpanded and the report header shows it in that form.
  std::string Mask(const std::string& pattern = "*.*") { return area_.path() + "/" + pattern; }

  // A program of that name on PATH before the stand-ins.
  void FakeProgram(const std::string& name, const std::string& script) {
    // The interpreter line is added here, so callers pass the script body alone. Mode 0755 is
    // needed for the file to be run as a program found through PATH.
    WriteFile(fake_ / name, "#!/bin/sh\n" + script, 0755);
  }
  // The fake directory comes first so its programs win the lookup; the system directories stay so
  // that the scripts still find the ordinary tools they call.
  std::string FakePath() { return "PATH=" + fake_.path() + ":/usr/local/bin:/usr/bin:/bin"; }

  // GoogleTest builds a new fixture object for each test, so the directories start out fresh.
  // Keeping them apart lets a listing of work_ show exactly what the program left behind.
  TempDir work_, area_, fake_;
};

TEST_F(GleanoTest, UsageWithoutParameter) {
  testing::RunResult r = Gleano({});
  EXPECT_EQ(r.exit_code, 0);
  // A hexadecimal escape swallows every hex digit after it, so the space following \xFE also ends
  // the escape.
  EXPECT_EQ(r.out, kBanner +
                       "\xFE Syntax : GLEANO path\\wildcard\r\n"
                       "\xFE Example: GLEANO C:\\VOSKAR\\HOST\\AREA1\\*.*\r\n"
                       "         : GLEANO C:\\VOSKAR\\HOST\\AREA1\\*.ZIP\r\n");
  EXPECT_FALSE(testing::Exists(work_ / "GLEANO.TXT"));
}

// --help and --version as the only parameter open and create no file:
// the report of an earlier run stays as it was.
TEST_F(GleanoTest, HelpAndVersion) {
  const std::string usage = kBanner +
                            "\xFE Syntax : GLEANO path\\wildcard\r\n"
                            "\xFE Example: GLEANO C:\\VOSKAR\\HOST\\AREA1\\*.*\r\n"
                            "         : GLEANO C:\\VOSKAR\\HOST\\AREA1\\*.ZIP\r\n";
  // Known content makes a mere open with truncation visible: the file would still be listed, but
  // its text would be gone.
  WriteFile(work_ / "GLEANO.TXT", "an earlier report");
  struct Case {
    std::string arg, out;
  } cases[] = {{"--help", usage}, {"-h", usage}, {"--version", "gleano (diztools) " DIZ_VERSION "\n"}};
  for (const Case& c : cases) {
    testing::RunResult r = Gleano({c.arg});
    EXPECT_EQ(r.exit_code, 0) << c.arg;
    EXPECT_EQ(r.out, c.out) << c.arg;
    EXPECT_EQ(testing::ListDir(work_.path()), std::vector<std::string>{"GLEANO.TXT"}) << c.arg;
    EXPECT_EQ(Report(), "an earlier report") << c.arg;
  }
  // With a second parameter each is a mask like any other.
  testing::RunResult r = Gleano({"--help", "x"});
  // Neither word matches a file in the work directory, so the run succeeds with two bare headers
  // and no File line.
  EXPECT_EQ(r.out, kBanner + "\xFE GLEANO.TXT was created\r\n");
  EXPECT_EQ(Report(), Header("--help") + Header("x"));
  EXPECT_EQ(r.exit_code, 0);
}

// A log file or a cron mail is read on a UTF-8 screen too: the locale
// decides, not the terminal.
TEST_F(GleanoTest, GlyphsFollowTheLocaleInRedirectedOutput) {
  // Output is captured here rather than shown on a terminal, so the locale is the one thing that
  // differs between the two calls. LC_ALL overrides LANG and the other LC_ variables of the
  // calling environment.
  auto redirected = [&](const char* locale) {
    testing::RunOptions options;
    options.cwd = work_.path();
    options.set_env = {std::string("LC_ALL=") + locale};
    return testing::Run({testing::BinPath("gleano")}, options).out;
  };
  std::string rule;
  // These three bytes are the UTF-8 form of the horizontal line U+2500, so the 39 glyphs of the
  // rule take 117 bytes instead of 39.
  for (int i = 0; i < 39; ++i) rule += "\xE2\x94\x80";
  const std::string utf8 = redirected("C.UTF-8");
  EXPECT_NE(utf8.find("\xE2\x96\xA0 Syntax : GLEANO path\\wildcard\r\n"), std::string::npos) << utf8;
  EXPECT_NE(utf8.find(rule), std::string::npos);
  // The byte 0xFE cannot occur in valid UTF-8, so finding one would mean that a square was written
  // unconverted.
  EXPECT_EQ(utf8.find('\xFE'), std::string::npos);
  EXPECT_EQ(redirected("C"), kBanner + "\xFE Syntax : GLEANO path\\wildcard\r\n"
                                      "\xFE Example: GLEANO C:\\VOSKAR\\HOST\\AREA1\\*.*\r\n"
                                      "         : GLEANO C:\\VOSKAR\\HOST\\AREA1\\*.ZIP\r\n");
}

TEST_F(GleanoTest, GlyphsAreUtf8OnlyOnAUtf8Terminal) {
  // script runs the command on a pseudo-terminal, which a captured pipe cannot imitate. Option -q
  // drops its own start and end messages, -e passes on the exit status, and the typescript goes to
  // /dev/null.
  ASSERT_TRUE(testing::HaveProgram("script")) << "script (bsdutils) gives the program a terminal";
  auto on_terminal = [&](const char* locale) {
    testing::RunOptions options;
    options.cwd = work_.path();
    options.set_env = {std::string("LC_ALL=") + locale};
    return testing::Run({"script", "-qec", testing::BinPath("gleano"), "/dev/null"}, options).out;
  };
  std::string utf8 = on_terminal("C.UTF-8");
  // The line end is left out of the searched text because a terminal may turn "\n" into "\r\n",
  // which would make the program's own "\r\n" arrive as "\r\r\n". For the same reason these checks
  // search instead of comparing the whole output.
  EXPECT_NE(utf8.find("\xE2\x96\xA0 Syntax : GLEANO path\\wildcard"), std::string::npos) << utf8;
  std::string rule;
  for (int i = 0; i < 39; ++i) rule += "\xE2\x94\x80";
  EXPECT_NE(utf8.find(rule), std::string::npos);
  EXPECT_EQ(utf8.find('\xFE'), std::string::npos);

  std::string plain = on_terminal("C");
  EXPECT_NE(plain.find("\xFE Syntax"), std::string::npos);
  EXPECT_NE(plain.find(std::string(39, '\xC4')), std::string::npos);
}

TEST_F(GleanoTest, RealZipsInAnArea) {
  ASSERT_TRUE(testing::HaveProgram("zip")) << "zip is needed to make the fixtures";
  // Builds an archive with two members from a source directory of its own, so no member leaks into
  // the next archive. An ASSERT in here leaves just the lambda, not the test.
  auto zip = [&](const std::string& archive, const std::string& member, const std::string& text) {
    TempDir src;
    WriteFile(src / member, text);
    WriteFile(src / "PROGRAM.EXE", "MZ program");
    // zip runs inside the source directory, so the members are stored under bare names without a
    // path.
    testing::RunResult r = testing::Run({"zip", "-q", "-X", area_ / archive, member, "PROGRAM.EXE"},
                                          testing::RunOptions{src.path(), {}, {}, {}, 60});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  };
  zip("GAME.ZIP", "FILE_ID.DIZ", "Space game\r\n\xB0\xB1\xB2 box art\r\n");
  zip("lower.zip", "file_id.diz", "lower-case member\n");
  zip("CDROM.ZIP", "FILE_ID.DIZ", "from a read-only medium\r\n");
  chmod((area_ / "CDROM.ZIP").c_str(), 0444);
  zip("NODESC.ZIP", "README.1ST", "no description here\r\n");
  WriteFile(area_ / "DATA.BIN", "no archive at all");
  // These files carry the ZIP mark, so their absence from the output must come from their names,
  // not from their content.
  for (const char* skipped : {"READ.TXT", "FILES.BBS", "NAMES.LST", "GO.BAT", "OLD.BAK", ".hidden.zip"})
    WriteFile(area_ / skipped, "PK\x03\x04 skipped");
  // A directory whose name fits the mask must not become an entry either.
  mkdir((area_ / "SUB.ZIP").c_str(), 0755);

  testing::RunResult r = Gleano({Mask()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Names are shown in capitals and ordered that way: lower.zip stands as LOWER.ZIP between
  // GAME.ZIP and NODESC.ZIP. DATA.BIN is listed although it is no archive.
  EXPECT_EQ(r.out, kBanner +
                       "File: CDROM.ZIP\r\nFile: DATA.BIN\r\nFile: GAME.ZIP\r\nFile: LOWER.ZIP\r\n"
                       "File: NODESC.ZIP\r\n\xFE GLEANO.TXT was created\r\n");
  // The shading bytes B0 to B2 pass into the report unchanged, and a bare "\n" in a description
  // comes out as a normal report line. An archive without the member and a file that is no archive
  // get the same text.
  EXPECT_EQ(Report(), Header(Mask()) + ReportEntry("CDROM.ZIP", {"from a read-only medium"}) +
                          ReportEntry("DATA.BIN", {kNotFound}) +
                          ReportEntry("GAME.ZIP", {"Space game", "\xB0\xB1\xB2 box art"}) +
                          ReportEntry("LOWER.ZIP", {"lower-case member"}) + ReportEntry("NODESC.ZIP", {kNotFound}));
  // The extracted description is a temporary file in the current directory and must be gone by the
  // end of the run.
  EXPECT_FALSE(testing::Exists(work_ / "FILE_ID.DIZ"));
  EXPECT_EQ(testing::ListDir(work_.path()), std::vector<std::string>{"GLEANO.TXT"});
}

// An unquoted wildcard reaches gleano expanded by the shell, one parameter
// per file: each is a section of its own, in order.
TEST_F(GleanoTest, AWildcardTheShellExpandedGivesASectionPerFile) {
  ASSERT_TRUE(testing::HaveProgram("zip")) << "zip is needed to make the fixtures";
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) {
    TempDir src;
    WriteFile(src / "FILE_ID.DIZ", std::string("About ") + name + "\r\n");
    ASSERT_EQ(testing::Run({"zip", "-q", "-X", area_ / name, "FILE_ID.DIZ"},
                           testing::RunOptions{src.path(), {}, {}, {}, 60}).exit_code, 0);
  }
  // The argument after the script text becomes $0, so the program path stays quoted while the
  // wildcard stands outside the quotes and is expanded. Through exec the exit code is that of
  // gleano itself.
  testing::RunResult r = testing::Run({"sh", "-c", "exec \"$0\" " + area_.path() + "/*.ZIP", testing::BinPath("gleano")},
                                      testing::RunOptions{work_.path(), {}, {}, {}, 60});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::string expected;
  // The shell sorts what it expands, so the sections follow in the order A, B, C, each headed by
  // the full path of its file.
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"})
    expected += Header(area_ / name) + ReportEntry(name, {std::string("About ") + name});
  EXPECT_EQ(Report(), expected);
  EXPECT_EQ(r.out, kBanner + "File: A.ZIP\r\nFile: B.ZIP\r\nFile: C.ZIP\r\n\xFE GLEANO.TXT was created\r\n");
}

TEST_F(GleanoTest, GarbageBehindEveryMarkNeverCrashesOrWritesElsewhere) {
  // Each file carries one kind's mark and pseudo-random bytes, so every
  // stand-in meets archives that are broken in every way.
  const std::string marks[] = {"PK\x03\x04", "Rar!\x1A\x07\x00", "\x60\xEA", "xx-lh5-", "xx-lh0-",
                               "ZOO 2.10 Archive.\x1A\x00\x00\xDC\xA7\xC4\xFD", "\x1A\x08", "\x1A\x09",
                               "1234567**ACE**", "HLSQZ", "UC2\x1A", "PK\x05\x06"};
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  // A linear congruential generator; the unsigned arithmetic wraps modulo 2^32, which is well
  // defined.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  std::vector<std::string> names;
  // 120 files over 12 marks give ten files per mark, with 0 to 2999 random bytes after it.
  for (int i = 0; i < 120; ++i) {
    std::string bytes = marks[i % std::size(marks)];
    std::size_t size = next() % 3000;
    // The low bits of such a generator repeat after short periods, so the bytes are taken from bit
    // 16 upwards.
    for (std::size_t j = 0; j < size; ++j) bytes.push_back(static_cast<char>(next() >> 16));
    char name[16];
    // Zero padding makes the order of creation, F000.BIN to F119.BIN, also the sorted order. That
    // lets names be compared directly with the directory listing further down.
    std::snprintf(name, sizeof name, "F%03d.BIN", i);
    WriteFile(area_ / name, bytes);
    names.push_back(name);
  }
  testing::RunResult r = Gleano({Mask()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("GLEANO.TXT was created"), std::string::npos);
  EXPECT_EQ(testing::ListDir(work_.path()), std::vector<std::string>{"GLEANO.TXT"});
  // Extraction must leave nothing beside the archives and remove none of them.
  EXPECT_EQ(testing::ListDir(area_.path()), names);
  std::string report = Report();
  std::size_t entries = 0;
  // Counts the entry headings: a broken archive must still give its entry, so the total has to
  // equal the number of files.
  for (std::size_t at = report.find("\r\nFile: "); at != std::string::npos; at = report.find("\r\nFile: ", at + 1))
    ++entries;
  EXPECT_EQ(entries, names.size());
}

TEST_F(GleanoTest, TheCommandLinesOfEveryKind) {
  // One file per kind, each with only its own mark.
  struct Kind {
    // The prefixes K01 to K12 make the sorted order equal the table order, on which the expected
    // log depends. In a command, %s marks the place of the archive path.
    const char* name;
    std::string bytes;
    const char* command;
  } kinds[] = {
      {"K01.DWC", std::string(30, 'x') + "WC", "DWC.EXE e %s FILE_ID.DIZ >/dev/null"},
      {"K02.ZOO", "ZOO 2.10 Archive.", "ZOO.EXE eO %s FILE_ID.DIZ >/dev/null"},
      {"K03.ZIP", "PK\x03\x04", "PKUNZIP.EXE -o -ed -3 -- %s FILE_ID.DIZ >/dev/null"},
      {"K04.ARC", "\x1A\x08", "PKUNPAK.EXE -r %s FILE_ID.DIZ >/dev/null"},
      {"K05.PAK", "\x1A\x0A", "PAK.EXE E /WA %s FILE_ID.DIZ >/dev/null"},
      {"K06.LZH", "xx-lh5-", "LHA.EXE e /cm %s FILE_ID.DIZ"},
      {"K07.ARJ", "\x60\xEA", "ARJ.EXE e -c -y %s FILE_ID.DIZ >/dev/null"},
      {"K08.SQZ", "HLSQZ", "SQZ.EXE e /o1 %s FILE_ID.DIZ"},
      {"K09.RAR", "Rar!", "RAR.EXE e %s FILE_ID.DIZ >/dev/null"},
      {"K10.UC2", "UC2\x1A", "UC.EXE e %s FILE_ID.DIZ >/dev/null"},
      {"K11.J", std::string(14, 'x') + "\x1AJar\x1B" + std::string(1, '\0'), "JAR16 e -y %s FILE_ID.DIZ >/dev/null"},
      {"K12.ACE", "1234567**ACE**", "ACE e -yo %s FILE_ID.DIZ >/dev/null"},
  };
  std::string expected;
  for (const Kind& k : kinds) {
    // Filler after the start marks; DWC's mark must stay at the end.
    bool end_mark = std::string(k.name).ends_with(".DWC");
    // K01.DWC stays at 32 bytes with its mark as the last two; the others get 40 bytes behind
    // their marks.
    WriteFile(area_ / k.name, end_mark ? k.bytes : k.bytes + std::string(40, '\x01'));
    std::string line = k.command;
    // The path goes in without quotes, so the log must show an ordinary path bare.
    line.replace(line.find("%s"), 2, area_ / k.name);
    expected += line + '\n';
  }
  WriteFile(area_ / "PLAIN.DAT", "nothing to run");
  // The interpreter is called with -c and the command line, so $2 is the whole line. The script
  // logs it before running it, and PLAIN.DAT must add nothing to the log.
  WriteFile(fake_ / "comspec", "#!/bin/sh\nprintf '%s\\n' \"$2\" >>\"$LOG\"\nexec /bin/sh -c \"$2\"\n", 0755);

  testing::RunResult r = Gleano({Mask()}, {"COMSPEC=" + (fake_ / "comspec"), "LOG=" + (fake_ / "log")});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadFile(fake_ / "log"), expected);
}

TEST_F(GleanoTest, HostileNamesReachTheUnarchiverAsOneArgument) {
  // The fake unarchiver logs its arguments and describes the file by the
  // archive argument it got.
  FakeProgram("PKUNZIP.EXE",
              "printf '%s\\0' \"$@\" >>\"$LOG\"\n"
              "printf 'got %s\\r\\n' \"$5\" >FILE_ID.DIZ\n");
  // The names hold characters that a shell would act on: separators, substitutions, redirections,
  // quotes, blanks, a newline, wildcards and a leading dash. The log ends arguments with a zero
  // byte, since a newline can be part of a name.
  const std::vector<std::string> names = {
      "a;touch PWNED;.zip", "$(touch PWNED).zip", "`touch PWNED`.zip", "a&touch PWNED.zip",
      "a|touch PWNED.zip",  "a>PWNED.zip",        "it's.zip",          "say \"hi\".zip",
      "new\nline.zip",      "-rf.zip",            "two  blanks .zip",  "tab\there.zip",
      "back\\slash.zip",    "star*.zip",          "q?.zip",            "~home.zip",
      "#hash.zip",          "{brace}.zip",        "!bang.zip",         "[x].zip"};
  for (const std::string& name : names) WriteFile(area_ / name, "PK\x03\x04 hostile");

  // Run inside the area with a bare mask too, so a leading '-' meets no
  // directory in front of it.
  for (bool in_area : {false, true}) {
    // The fake program appends to its log, so the first round's lines would otherwise spoil the
    // second comparison.
    std::remove((fake_ / "log").c_str());
    testing::RunOptions options;
    options.cwd = in_area ? area_.path() : work_.path();
    options.set_env = {FakePath(), "LOG=" + (fake_ / "log")};
    std::string mask = in_area ? "*.ZIP" : Mask("*.ZIP");
    testing::RunResult r = testing::Run({testing::BinPath("gleano"), mask}, options);
    ASSERT_EQ(r.exit_code, 0) << r.err;

    std::vector<std::string> upper;
    for (std::string name : names) {
      // Capitals come before sorting because they change the order: the backquote (0x60) sorts
      // before 'a' (0x61) but after 'A' (0x41).
      for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      upper.push_back(name);
    }
    std::sort(upper.begin(), upper.end());
    std::string log;
    for (const std::string& name : upper) {
      std::string path = in_area ? name : area_ / name;
      // With a directory in front the path cannot start with a dash. Inside the area -RF.ZIP must
      // be passed as ./-RF.ZIP, or it could be read as an option.
      if (!path.empty() && path[0] == '-') path = "./" + path;
      // The lengths are given because a plain literal would end at its first zero byte: 3 + 4 + 3
      // + 3 = 13 for the options, and 1 + 11 + 1 = 13 for the zero, the member name and the
      // closing zero.
      log += std::string("-o\0-ed\0-3\0--\0", 13) + path + std::string("\0FILE_ID.DIZ\0", 13);
    }
    EXPECT_EQ(ReadFile(fake_ / "log"), log) << (in_area ? "in the area" : "from elsewhere");
    EXPECT_FALSE(testing::Exists(work_ / "PWNED"));
    EXPECT_FALSE(testing::Exists(area_ / "PWNED"));
    EXPECT_FALSE(testing::Exists(fake_ / "PWNED"));
    std::string report = ReadFile(options.cwd + "/GLEANO.TXT");
    EXPECT_NE(report.find(in_area ? "got ./-RF.ZIP\r\n" : "/-RF.ZIP\r\n"), std::string::npos);
  }
}

TEST_F(GleanoTest, TheInterpreterFromComspec) {
  FakeProgram("PKUNZIP.EXE", "printf 'described\\r\\n' >FILE_ID.DIZ\n");
  WriteFile(area_ / "A.ZIP", "PK\x03\x04");
  const std::string described = Header(Mask()) + ReportEntry("A.ZIP", {"described"});

  // The fake unarchiver works through /bin/sh, so its text in the report proves that a usable
  // interpreter was found.
  EXPECT_EQ(Gleano({Mask()}, {FakePath()}, {"COMSPEC"}).exit_code, 0);
  EXPECT_EQ(Report(), described) << "unset: /bin/sh";
  EXPECT_EQ(Gleano({Mask()}, {FakePath(), "COMSPEC="}).exit_code, 0);
  EXPECT_EQ(Report(), described) << "empty: /bin/sh";
  // An interpreter that cannot be started counts as a missing description, not as a failed run:
  // the exit code stays 0.
  EXPECT_EQ(Gleano({Mask()}, {FakePath(), "COMSPEC=/no/such/shell"}).exit_code, 0);
  EXPECT_EQ(Report(), Header(Mask()) + ReportEntry("A.ZIP", {kNotFound})) << "missing interpreter";
}

TEST_F(GleanoTest, AnOldWorkFileIsDeletedAndNeverRead) {
  // Success is reported without a work file being written, so the stale text would pass for the
  // description if it were still there afterwards.
  FakeProgram("PKUNZIP.EXE", "exit 0\n");  // leaves nothing
  WriteFile(work_ / "FILE_ID.DIZ", "stale text\r\n");
  WriteFile(area_ / "A.ZIP", "PK\x03\x04");
  EXPECT_EQ(Gleano({Mask()}, {FakePath()}).exit_code, 0);
  EXPECT_EQ(Report(), Header(Mask()) + ReportEntry("A.ZIP", {kNotFound}));
  EXPECT_FALSE(testing::Exists(work_ / "FILE_ID.DIZ"));
}

TEST_F(GleanoTest, FiftyLinesAtMostMakeAnEntryOfFiftyThree) {
  // Sixty lines are written so that the limit of fifty cuts the text.
  FakeProgram("PKUNZIP.EXE", "i=0; while [ $i -lt 60 ]; do i=$((i+1)); printf 'line %d\\r\\n' $i; done >FILE_ID.DIZ\n");
  WriteFile(area_ / "BIG.ZIP", "PK\x03\x04");
  EXPECT_EQ(Gleano({Mask()}, {FakePath()}).exit_code, 0);
  std::string report = Report();
  std::string entry = report.substr(Header(Mask()).size());
  EXPECT_EQ(std::count(entry.begin(), entry.end(), '\n'), 53);
  EXPECT_NE(entry.find("line 50\r\n\r\n"), std::string::npos);
  EXPECT_EQ(entry.find("line 51"), std::string::npos);
}

TEST_F(GleanoTest, MasksAndTheirFailures) {
  // The old content makes it visible whether the report is emptied even when the only mask fails.
  WriteFile(work_ / "GLEANO.TXT", std::string(500, 'o'));
  testing::RunResult r = Gleano({area_ / "NOWHERE/*.*"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kBanner + "\xFE Path not found\r\n");
  EXPECT_EQ(Report(), "") << "rebuilt on every run";

  // A second mask whose directory is missing: its message, no section.
  r = Gleano({Mask("*.NONE"), "second/missing"});
  EXPECT_EQ(r.exit_code, 1);
  // One failing mask sets exit code 1 but does not undo the section of the other, and the report
  // still counts as created.
  EXPECT_EQ(r.out, kBanner + "\xFE Path not found\r\n\xFE GLEANO.TXT was created\r\n");
  EXPECT_EQ(Report(), Header(Mask("*.NONE")));

  // The mask is shown as typed: host paths keep their case.
  r = Gleano({Mask("lower\x91*.zip")});
  // The byte 0x91 and the small letters must come through unchanged, unlike the file names of
  // entries, which are put in capitals.
  EXPECT_EQ(Report(), Header(Mask("lower\x91*.zip")));

  // A bare directory name matches no file.
  r = Gleano({area_.path()});
  // The last part of the path is taken as the pattern and its parent directory exists, so this is
  // an empty match and not a missing path.
  EXPECT_EQ(r.out, kBanner + "\xFE GLEANO.TXT was created\r\n");

  // A read-only report from an earlier run cannot be rebuilt, so the run ends with its own message
  // and exit code 1.
  chmod((work_ / "GLEANO.TXT").c_str(), 0444);
  r = Gleano({Mask()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kBanner + "\xFE Could not create GLEANO.TXT\r\n");
}

// The header would fill the report's buffer for a long mask: the report
// stays empty whatever the mask's length.
TEST_F(GleanoTest, PathNotFoundLeavesAnEmptyReportForMasksOfAnyLength) {
  // The explicit type gives the list one element type. Even 200 characters stay below the usual
  // 255-byte limit for a file name, so the directory is simply missing.
  for (std::size_t length : {std::size_t{1}, std::size_t{100}, std::size_t{120}, std::size_t{200}}) {
    // Written anew in each round; otherwise the empty report of the round before would satisfy the
    // check.
    WriteFile(work_ / "GLEANO.TXT", "old report");
    testing::RunResult r = Gleano({area_ / (std::string(length, 'n') + "/*.ZIP")});
    EXPECT_EQ(r.exit_code, 1) << length;
    EXPECT_EQ(r.out, kBanner + "\xFE Path not found\r\n") << length;
    EXPECT_EQ(Report(), "") << length;
  }
}

// Control bytes of a name reach the report as they are, and the console
// as '?'.
TEST_F(GleanoTest, NamesWithControlBytesAreShownSafely) {
  // ESC followed by [2J would clear a terminal, and CR or LF would forge output lines. The bytes
  // C3 A4 are a UTF-8 letter: they are not control bytes, and capitals are applied to ASCII
  // letters alone, so they stay as they are.
  const std::string names[] = {"esc\x1B[2J.dat", "cr\rlf\n.dat", "del\x7F.dat", "b\xC3\xA4r.dat"};
  for (const std::string& name : names) WriteFile(area_ / name, "no archive");
  testing::RunResult r = Gleano({Mask()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner + "File: B\xC3\xA4R.DAT\r\nFile: CR?LF?.DAT\r\nFile: DEL?.DAT\r\n" +
                       "File: ESC?[2J.DAT\r\n\xFE GLEANO.TXT was created\r\n");
  EXPECT_EQ(Report(), Header(Mask()) + ReportEntry("B\xC3\xA4R.DAT", {kNotFound}) +
                          ReportEntry("CR\rLF\n.DAT", {kNotFound}) + ReportEntry("DEL\x7F.DAT", {kNotFound}) +
                          ReportEntry("ESC\x1B[2J.DAT", {kNotFound}));
}

// Host files that differ only in case are one DOS name: one entry, with
// the description of the file that name opens.
TEST_F(GleanoTest, NamesThatDifferInCaseGiveOneEntry) {
  if (!testing::HaveProgram("zip")) GTEST_FAIL() << "zip is not installed (make deps)";
  for (const char* name : {"Game.zip", "GAME.zip", "game.zip"}) {
    TempDir src;
    // Each description names its own archive, so the report tells which of the three was opened.
    WriteFile(src / "FILE_ID.DIZ", std::string("from ") + name + "\r\n");
    testing::RunOptions options;
    options.cwd = src.path();
    ASSERT_EQ(testing::Run({"zip", "-q", "-X", area_ / name, "FILE_ID.DIZ"}, options).exit_code, 0);
  }
  testing::RunResult r = Gleano({Mask()});
  EXPECT_EQ(r.out, kBanner + "File: GAME.ZIP\r\n\xFE GLEANO.TXT was created\r\n");
  // None of the files is spelled exactly GAME.ZIP, so the name fits them just by ignoring case.
  // The expected choice is game.zip, the last of the three in byte order.
  EXPECT_EQ(Report(), Header(Mask()) + ReportEntry("GAME.ZIP", {"from game.zip"}));
  EXPECT_EQ(r.err, "");
}

// The report is our link to a file on a small disk that is full.
TEST_F(GleanoTest, AWriteErrorStopsWithTheRuntimeError) {
  TempDir disk;
  // Declared after disk and therefore destroyed before it, so the directory outlives the object
  // that uses it.
  testing::SmallDisk small(disk.path());
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs (needs root): no full disk to test on";
  // The file is created before the disk is filled, so opening it can succeed and the failure comes
  // from writing.
  WriteFile(disk / "report", "");
  small.Fill(0);
  // The link keeps the work directory on the normal disk while the report's data goes to the full
  // one.
  ASSERT_EQ(symlink((disk / "report").c_str(), (work_ / "GLEANO.TXT").c_str()), 0);
  WriteFile(area_ / "A.DAT", "x");
  testing::RunResult r = Gleano({Mask()});
  EXPECT_EQ(r.exit_code, 101);
  // Must be an ASSERT: with shorter output size() - 33 would wrap around as an unsigned number and
  // substr would throw. The last 33 bytes are the error line, and it has to carry the same number
  // as the exit code.
  ASSERT_GE(r.out.size(), 33u);
  EXPECT_TRUE(testing::IsRuntimeErrorLine(r.out.substr(r.out.size() - 33), 101)) << r.out;
  EXPECT_EQ(r.out.find("created"), std::string::npos);
}

}  // namespace
}  // namespace diz
