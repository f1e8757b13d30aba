// Where /bin/sh would only start the stand-in, the programs run its
// extraction in a child of their own. Everything a user can see must be
// what the shell gives: the same reports, listings, messages and current
// directory, for every archive the stand-ins meet.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/support.h"
#include "tests/support/test_archives.h"
#include "tests/support/testing_area.h"

namespace diz::testing {
namespace {

const std::string kNotFound = "* FILE_ID.DIZ NOT FOUND *";

std::string ReadMe() {
  std::string s;
  for (int i = 0; i < 200; ++i) s += "This is the read-me file of a BBS door game.\r\n";
  return s;
}

// An archive made by a real archiver from AREADME.TXT and a FILE_ID.DIZ.
void RealArchive(const std::vector<std::string>& command, const std::string& archive,
                 const std::string& description, const std::string& diz_name = "FILE_ID.DIZ") {
  TempDir src;
  WriteFile(src / "AREADME.TXT", ReadMe());
  WriteFile(src / diz_name, description);
  std::vector<std::string> argv = command;
  argv.insert(argv.end(), {archive, "AREADME.TXT", diz_name});
  RunOptions options;
  options.cwd = src.path();
  options.timeout_seconds = 120;
  RunResult r = diz::testing::Run(argv, options);
  ASSERT_EQ(0, r.exit_code) << argv[0] << ": " << r.out << r.err;
}

std::string WithDescription(Layout layout, const std::string& text) {
  return MakeArchive(layout, {{"AREADME.TXT", ReadMe()}, {"FILE_ID.DIZ", text}});
}

// Every kind of archive the stand-ins meet, and some they cannot read.
void FillArea(const std::string& area) {
  RealArchive({"zip", "-q", "-X"}, area + "/ZIPPED.ZIP", "Made by zip\r\n\xB0\xB1 high codes\r\n");
  RealArchive({"arj", "a", "-y"}, area + "/ARJED.ARJ", "Made by arj\r\n");
  RealArchive({"arc", "a"}, area + "/ARCED.ARC", "Made by arc, crunched\r\n");
  RealArchive({"arc", "aq"}, area + "/PAKED.PAK", "Made by arc, squashed\r\n");
  RealArchive({"zip", "-q", "-X"}, area + "/lower.zip", "lower-case member\n", "file_id.diz");
  const struct {
    Layout layout;
    const char* name;
  } generated[] = {{Layout::kZipShrunk, "SHRUNK.ZIP"}, {Layout::kLha0, "LEVEL0.LZH"},
                   {Layout::kLha1, "LEVEL1.LZH"},      {Layout::kLha2, "LEVEL2.LZH"},
                   {Layout::kLhaPm0, "PM0.LZH"},       {Layout::kRar, "STORED.RAR"},
                   {Layout::kZoo, "STORED.ZOO"},       {Layout::kAce, "STORED.ACE"}};
  for (const auto& g : generated)
    WriteFile(area + "/" + g.name, WithDescription(g.layout, std::string("Described ") + g.name + "\r\n"));
  WriteFile(area + "/NOTHING.ZIP", MakeArchive(Layout::kZipStored, {{"README.TXT", "x"}}));
  for (const char* hostile : {"it's.zip", "-rf.zip", "a;touch PWNED;.zip", "$(touch PWNED).zip",
                              "two  blanks .zip", "esc\x1B[2J.zip"})
    WriteFile(area + "/" + hostile, WithDescription(Layout::kZipStored, std::string("Named ") + hostile + "\r\n"));
  // Damaged: cut short, overwritten in the middle, a wrong CRC.
  const std::string zip = WithDescription(Layout::kZipStored, "whole\r\n");
  WriteFile(area + "/CUT.ZIP", zip.substr(0, zip.size() / 2));
  std::string overwritten = zip;
  for (std::size_t i = 40; i < 200 && i < overwritten.size(); ++i) overwritten[i] = '\xA5';
  WriteFile(area + "/BROKEN.ZIP", overwritten);
  std::string rar = WithDescription(Layout::kRar, "wrong CRC\r\n");
  rar[rar.size() - 12] ^= 1;
  WriteFile(area + "/BADCRC.RAR", rar);
  // A link in the place of the description.
  for (Layout layout : {Layout::kZipStored, Layout::kLha2, Layout::kRar}) {
    const std::string name = layout == Layout::kZipStored ? "LINK.ZIP" : layout == Layout::kLha2 ? "LINK.LZH" : "LINK.RAR";
    WriteFile(area + "/" + name, MakeArchive(layout, {{"FILE_ID.DIZ", "/etc/passwd", Kind::kSymlink}}));
  }
  // A description of 100 MB: the stand-in keeps its first MiB.
  {
    TempDir src;
    std::string big;
    big.reserve(100u << 20);
    while (big.size() < (100u << 20)) big += "A very long description line of a very big FILE_ID.DIZ\r\n";
    WriteFile(src / "FILE_ID.DIZ", big);
    RunOptions options;
    options.cwd = src.path();
    options.timeout_seconds = 120;
    ASSERT_EQ(0, diz::testing::Run({"zip", "-q", "-1", "-X", area + "/BIG.ZIP", "FILE_ID.DIZ"}, options).exit_code);
  }
  // Today's kinds: 7z, a tarball with its top folder, an ISO, and a
  // gzip that holds no tar.
  for (const auto& [command, name] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"7zz", "a", "-bd", "ARCH", "NAMES"}, "SEVEN.7Z"},
           {{"tar", "-czf", "ARCH", "NAMES"}, "TOPDIR.TGZ"},
           {{"genisoimage", "-quiet", "-R", "-o", "ARCH", "."}, "DISC.ISO"}}) {
    RunResult r = ArchiveTree(command, area + "/" + name,
                              {{"game/README.TXT", ReadMe()}, {"game/FILE_ID.DIZ", "Made by " + command[0] + "\r\n"}});
    ASSERT_EQ(0, r.exit_code) << command[0] << ": " << r.err;
  }
  WriteFile(area + "/notes", ReadMe());
  ASSERT_EQ(0, diz::testing::Run({"gzip", area + "/notes"}).exit_code);
  WriteFile(area + "/PLAIN.TXT", "no archive at all");
  WriteFile(area + "/K.DWC", std::string(30, 'x') + "WC");  // no reader for DWC here
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1))
    lines.push_back(text.substr(0, end));
  return lines;
}

struct Seen {
  int exit_code = -1;
  std::string out, err, result;  // result: GLEANO.TXT or FILES.BBS
  std::vector<std::string> work;
};

// The shell runs when COMSPEC names a program that records each line and
// hands it to /bin/sh.
std::string RecordingComspec(const TempDir& dir) {
  WriteFile(dir / "comspec", "#!/bin/sh\nprintf '%s\\n' \"$2\" >>\"$LOG\"\nexec /bin/sh -c \"$2\"\n", 0755);
  return dir / "comspec";
}

// 7zz, which reads ARJ archives for the stand-in, on PATH in front of the
// real one: it notes the program image of the process that started it.
std::string WatchedPath(const TempDir& dir) {
  ::mkdir((dir / "bin").c_str(), 0755);
  WriteFile(dir / "bin/7zz", "#!/bin/sh\nreadlink /proc/$PPID/exe >>\"$WHO\"\nexec /usr/bin/7zz \"$@\"\n", 0755);
  return "PATH=" + (dir / "bin") + ":/usr/bin:/bin";
}

// An ARJ archive made by arj, holding this description.
void ArjWith(const std::string& archive, const std::string& description) {
  RealArchive({"arj", "a", "-y"}, archive, description);
}

TEST(DirectExtraction, GleanoAndKestoSeeWhatTheShellGives) {
  for (const char* program : {"zip", "arj", "arc", "7zz", "unzip", "lsar", "unar", "tar", "gzip", "genisoimage"})
    ASSERT_TRUE(HaveProgram(program)) << program << " is not installed (make deps)";
  KestoInstall kesto;
  kesto.Config("EXCLUDE FILES.BBS\r\n");
  TempDir fixtures, tools;
  FillArea(fixtures.path());
  const std::string comspec = RecordingComspec(tools);
  const std::string path = WatchedPath(tools);
  const std::vector<std::string> names = ListDir(fixtures.path());

  auto run = [&](bool gleano, bool direct) {
    std::filesystem::remove_all(kesto.Area());
    std::filesystem::copy(fixtures.path(), kesto.Area(), std::filesystem::copy_options::recursive);
    for (const std::string& name : ListDir(kesto.Work())) std::filesystem::remove(kesto.Work() + "/" + name);
    std::filesystem::remove(tools / "log");
    std::filesystem::remove(tools / "who");
    RunOptions options;
    options.cwd = kesto.Work();
    options.timeout_seconds = 300;
    options.set_env = {path, "LOG=" + (tools / "log"), "WHO=" + (tools / "who")};
    if (direct)
      options.unset_env = {"COMSPEC"};
    else
      options.set_env.push_back("COMSPEC=" + comspec);
    Seen seen;
    RunResult r = gleano ? diz::testing::Run({BinPath("gleano"), kesto.InArea("*.*")}, options)
                         : kesto.Run({kesto.Area()}, options);
    seen.exit_code = r.exit_code;
    seen.out = r.out;
    seen.err = r.err;
    seen.result = ReadFile(gleano ? kesto.Work() + "/GLEANO.TXT" : kesto.InArea("FILES.BBS"));
    seen.work = ListDir(kesto.Work());
    // Which way it went: the recorded command lines, and what started 7zz.
    const std::string who = Exists(tools / "who") ? ReadFile(tools / "who") : "";
    const std::string image = direct ? (gleano ? BinPath("gleano") : kesto.Kesto()) : LibexecDir() + "/diz-unarc";
    EXPECT_FALSE(who.empty());
    for (std::string_view line : SplitLines(who))
      EXPECT_EQ(line, std::filesystem::canonical(image).string()) << (direct ? "direct" : "shell");
    EXPECT_EQ(Exists(tools / "log"), !direct);
    if (!direct) {
      const std::string log = ReadFile(tools / "log");
      EXPECT_NE(log.find("PKUNZIP.EXE -o -ed -3 -- " + kesto.InArea("ZIPPED.ZIP")), std::string::npos) << log;
      for (const std::string& line : {"UN7Z e -y " + kesto.InArea("SEVEN.7Z") + " FILE_ID.DIZ >/dev/null\n",
                                     "UN7Z e -y " + kesto.InArea("DISC.ISO") + " FILE_ID.DIZ >/dev/null\n",
                                     "UNTAR -xf " + kesto.InArea("TOPDIR.TGZ") + " FILE_ID.DIZ >/dev/null\n",
                                     "UNTAR -xf " + kesto.InArea("NOTES.GZ") + " FILE_ID.DIZ >/dev/null\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    }
    EXPECT_EQ(ListDir(kesto.Area()).size(), names.size() + (gleano ? 0 : 1));
    return seen;
  };

  for (bool gleano : {true, false}) {
    const char* what = gleano ? "gleano" : "kesto";
    const Seen direct = run(gleano, true);
    const Seen shell = run(gleano, false);
    EXPECT_EQ(direct.exit_code, 0) << what;
    EXPECT_EQ(shell.exit_code, 0) << what;
    EXPECT_EQ(direct.out, shell.out) << what;
    EXPECT_EQ(direct.err, shell.err) << what;
    EXPECT_EQ(direct.result, shell.result) << what;
    EXPECT_EQ(direct.work, shell.work) << what;
    EXPECT_EQ(direct.work, gleano ? std::vector<std::string>{"GLEANO.TXT"} : std::vector<std::string>{}) << what;
    // Identical, and the descriptions are there.
    for (const char* text : {"Made by zip", "Made by arj", "Made by arc, squashed", "Described STORED.ZOO",
                             "Made by 7zz", "Made by tar", "Made by genisoimage",
                             "Named it's.zip", "lower-case member",
                             "A very long description line"})
      EXPECT_NE(direct.result.find(text), std::string::npos) << what << ": " << text << " in\n" << direct.result;
    EXPECT_EQ(direct.result.find("/etc/passwd"), std::string::npos);
    EXPECT_FALSE(Exists(kesto.Work() + "/PWNED"));
    EXPECT_FALSE(Exists(kesto.InArea("PWNED")));
  }
}

// gleano over the area with PATH as given and COMSPEC unset, unless env
// sets it; what started 7zz is noted in WHO.
RunResult GleanoOver(const KestoInstall& place, const TempDir& tools, const std::string& path,
                     std::vector<std::string> env = {}) {
  RunOptions options;
  options.cwd = place.Work();
  options.set_env = {path, "WHO=" + (tools / "who")};
  options.unset_env = {"COMSPEC"};
  for (const std::string& entry : env) {
    if (entry.empty()) continue;
    options.set_env.push_back(entry);
    if (entry.starts_with("COMSPEC=")) options.unset_env.clear();
  }
  return diz::testing::Run({BinPath("gleano"), place.InArea("*.*")}, options);
}

TEST(DirectExtraction, TakenForEveryNameOfTheDefaultShell) {
  KestoInstall place;
  TempDir tools;
  const std::string path = WatchedPath(tools);
  ArjWith(place.InArea("A.ARJ"), "Described\r\n");
  // Unset, empty, and naming /bin/sh.
  for (const char* comspec : {"", "COMSPEC=", "COMSPEC=/bin/sh"}) {
    std::filesystem::remove(tools / "who");
    RunResult r = GleanoOver(place, tools, path, {comspec});
    EXPECT_EQ(r.exit_code, 0);
    const std::string who = ReadFile(tools / "who");
    EXPECT_FALSE(who.empty()) << comspec;
    for (std::string_view line : SplitLines(who))
      EXPECT_EQ(line, std::filesystem::canonical(BinPath("gleano")).string()) << comspec;
    EXPECT_NE(ReadFile(place.Work() + "/GLEANO.TXT").find("Described"), std::string::npos);
  }
}

// Without the stand-ins' directory the shell is what runs, and says so.
TEST(DirectExtraction, NotTakenWithoutTheStandIns) {
  TempDir root, work, area;
  ::mkdir((root / "bin").c_str(), 0755);
  std::filesystem::copy_file(BinPath("gleano"), root / "bin/gleano");
  WriteFile(area / "A.ZIP", WithDescription(Layout::kZipStored, "Described\r\n"));
  RunOptions options;
  options.cwd = work.path();
  options.set_env = {"PATH=/usr/bin:/bin"};
  options.unset_env = {"COMSPEC"};
  RunResult r = diz::testing::Run({root / "bin/gleano", area / "*.*"}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.err.find("PKUNZIP.EXE: not found"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(work / "GLEANO.TXT"), "\r\nExtract of: " + (area / "*.*") + "\r\n\r\n" +
                                               ReportEntry("A.ZIP", {kNotFound}));
}

// An installation whose extraction module is missing or broken loses no
// description: the shell runs the stand-in, with what the module gives.
TEST(DirectExtraction, WithoutALoadableModuleTheShellRunsTheStandIn) {
  TempDir tools;
  const std::string path = WatchedPath(tools);
  auto run = [&](const char* module) {
    KestoInstall kesto;
    kesto.Config("EXCLUDE FILES.BBS\r\n");
    if (module != nullptr) {
      // The stand-ins' directory as installed, the module as given.
      const std::string dir = kesto.Root() + "/libexec/diztools";
      std::filesystem::remove(dir);
      ::mkdir(dir.c_str(), 0755);
      for (const std::string& name : ListDir(LibexecDir()))
        if (name != "diz-extract.so") std::filesystem::create_symlink(LibexecDir() + "/" + name, dir + "/" + name);
      if (*module != '\0') WriteFile(dir + "/diz-extract.so", module, 0755);
    }
    ArjWith(kesto.InArea("A.ARJ"), "Described A.ARJ\r\n");
    WriteFile(kesto.InArea("B.ZIP"), WithDescription(Layout::kZipStored, "Described B.ZIP\r\n"));
    WriteFile(kesto.InArea("C.LZH"), WithDescription(Layout::kLha2, "Described C.LZH\r\n"));
    WriteFile(kesto.InArea("D.ZIP"), MakeArchive(Layout::kZipStored, {{"README.TXT", "x"}}));
    std::filesystem::remove(tools / "who");
    RunOptions options;
    options.cwd = kesto.Work();
    options.set_env = {path, "WHO=" + (tools / "who")};
    options.unset_env = {"COMSPEC"};
    RunResult r = kesto.Run({kesto.Area()}, options);
    Seen seen;
    seen.exit_code = r.exit_code;
    seen.out = r.out;
    seen.err = r.err;
    seen.result = kesto.Listing();
    seen.work = ListDir(kesto.Work());
    // What started 7zz: the program's child, or the stand-in.
    const std::string image = module == nullptr ? kesto.Kesto() : LibexecDir() + "/diz-unarc";
    const std::string who = Exists(tools / "who") ? ReadFile(tools / "who") : "";
    EXPECT_FALSE(who.empty());
    for (std::string_view line : SplitLines(who))
      EXPECT_EQ(line, std::filesystem::canonical(image).string()) << (module ? module : "module there");
    return seen;
  };
  const Seen direct = run(nullptr);
  EXPECT_EQ(direct.exit_code, 0);
  EXPECT_NE(direct.result.find("Described A.ARJ"), std::string::npos) << direct.result;
  EXPECT_NE(direct.result.find("Described C.LZH"), std::string::npos) << direct.result;
  for (const char* module : {"", "not a shared module\n"}) {
    const Seen shell = run(module);
    EXPECT_EQ(shell.exit_code, direct.exit_code) << module;
    EXPECT_EQ(shell.out, direct.out) << module;
    EXPECT_EQ(shell.err, direct.err) << module;
    EXPECT_EQ(shell.result, direct.result) << module;
    EXPECT_EQ(shell.work, direct.work) << module;
  }
}

// 7zz crashes the child that runs the stand-in on its first call and
// hangs on its second (and lsar, the next back end, fails): those two
// archives get the fallback line, the others their descriptions, and
// nothing is left behind.
TEST(DirectExtraction, ACrashOrAHangInTheChildEndsOnlyThatFile) {
  KestoInstall place;
  TempDir tools;
  ::mkdir((tools / "bin").c_str(), 0755);
  WriteFile(tools / "bin/7zz",
            "#!/bin/sh\n"
            "if [ ! -e \"$STATE\" ]; then : >\"$STATE\"; kill -SEGV $PPID; sleep 5; fi\n"
            "exec sleep 60\n",
            0755);
  WriteFile(tools / "bin/lsar", "#!/bin/sh\nexit 1\n", 0755);
  for (const char* name : {"A.ARJ", "C.ARJ"}) ArjWith(place.InArea(name), "from 7zz\r\n");
  for (const char* name : {"B.ZIP", "D.ZIP"})
    WriteFile(place.InArea(name), WithDescription(Layout::kZipStored, std::string("Described ") + name + "\r\n"));
  RunResult r = GleanoOver(place, tools, "PATH=" + (tools / "bin") + ":/usr/bin:/bin",
                           {"STATE=" + (tools / "state")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Exists(tools / "state")) << "7zz was not run";
  EXPECT_EQ(ReadFile(place.Work() + "/GLEANO.TXT"),
            "\r\nExtract of: " + place.InArea("*.*") + "\r\n\r\n" + ReportEntry("A.ARJ", {kNotFound}) +
                ReportEntry("B.ZIP", {"Described B.ZIP"}) + ReportEntry("C.ARJ", {kNotFound}) +
                ReportEntry("D.ZIP", {"Described D.ZIP"}));
  EXPECT_EQ(ListDir(place.Work()), std::vector<std::string>{"GLEANO.TXT"});
  EXPECT_EQ(ListDir(place.Area()), (std::vector<std::string>{"A.ARJ", "B.ZIP", "C.ARJ", "D.ZIP"}));
}

// 7zz presses Ctrl-C: the key reaches the program's whole process group
// (7zz itself runs in a group of its own). The run ends with 255 and no
// entry for that file, as it ends when the shell runs the stand-in.
TEST(DirectExtraction, CtrlCWhileTheChildRunsEndsTheRunAsThroughTheShell) {
  TempDir tools;
  ::mkdir((tools / "bin").c_str(), 0755);
  WriteFile(tools / "bin/7zz", "#!/bin/sh\nkill -INT -$(cut -d' ' -f5 /proc/$PPID/stat)\nexec sleep 5\n", 0755);
  const std::string comspec = RecordingComspec(tools);
  Seen seen[2];
  for (bool direct : {true, false}) {
    KestoInstall kesto;
    kesto.Config("EXCLUDE FILES.BBS\r\n");
    WriteFile(kesto.InArea("A.ZIP"), WithDescription(Layout::kZipStored, "Described A.ZIP\r\n"));
    ArjWith(kesto.InArea("B.ARJ"), "Described B.ARJ\r\n");
    WriteFile(kesto.InArea("C.ZIP"), WithDescription(Layout::kZipStored, "Described C.ZIP\r\n"));
    kesto.Listing("");
    RunOptions options;
    options.set_env = {"PATH=" + (tools / "bin") + ":/usr/bin:/bin", "LOG=" + (tools / "log")};
    if (direct)
      options.unset_env = {"COMSPEC"};
    else
      options.set_env.push_back("COMSPEC=" + comspec);
    RunResult r = kesto.Run({kesto.Area()}, options);
    Seen& s = seen[direct ? 0 : 1];
    s.exit_code = r.exit_code;
    s.out = r.out;
    s.result = kesto.Listing();
    s.work = ListDir(kesto.Work());
    // The interrupted run is stopped in either case, never hung.
    EXPECT_FALSE(r.timed_out);
  }
  EXPECT_EQ(seen[0].exit_code, 255);
  EXPECT_EQ(seen[1].exit_code, 255);
  EXPECT_EQ(seen[0].out, Banner() + Prefixed("Importing") + Prefixed("New: A.ZIP") + Progress(1) + Prefixed("New: B.ARJ"));
  EXPECT_EQ(seen[0].out, seen[1].out);
  EXPECT_EQ(seen[0].result, "A.ZIP        Described A.ZIP\r\n");
  EXPECT_EQ(seen[0].result, seen[1].result);
  EXPECT_EQ(seen[0].work, std::vector<std::string>{});
  EXPECT_EQ(seen[1].work, std::vector<std::string>{});
}

}  // namespace
}  // namespace diz::testing
