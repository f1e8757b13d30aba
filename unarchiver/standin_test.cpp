// The installed stand-in, called the way the collector calls it (through
// /bin/sh, from the directory that is to receive FILE_ID.DIZ), on archives
// of every readable kind and on hostile ones.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"
#include "tests/support/test_archives.h"

namespace diz::unarc {
namespace {

using diz::testing::Exists;
using diz::testing::ListDir;
using diz::testing::ReadFile;
using diz::testing::TempDir;
using diz::testing::WriteFile;
using diz::testing::Kind;
using diz::testing::Layout;
using diz::testing::MakeArchive;
using diz::testing::Member;

const std::string kDescription = "Best BBS door ever\r\nVersion 1.0\r\n";
constexpr std::size_t kMiB = 1048576;

enum class Case {
  kPlain,           // the member beside another file
  kInFolderOnly,    // only SUB/<name>
  kRootBeatsFolder, // SUB/<name> first, <name> after it: the root one wins
  kTwoSpellings,    // <name>, then another spelling: the first wins
  kSymlinkMember,   // <name> is a link to a file outside: not a member
  kDotDotSlash,     // ../<name>
  kDotDotBackslash, // ..\<name>
  kAbsolute,        // /<tmp>/abs/<name>
  kSymlinkInCwd,    // FILE_ID.DIZ in the current directory links outside
  kNoMember,
  kTruncated,       // cut inside the member's data
  kFlippedByte,     // one data byte changed
  kHuge,            // 100 MB of zeros: the first MiB is kept
};

const char* CaseName(Case c) {
  switch (c) {
    case Case::kPlain: return "Plain";
    case Case::kInFolderOnly: return "InFolderOnly";
    case Case::kRootBeatsFolder: return "RootBeatsFolder";
    case Case::kTwoSpellings: return "TwoSpellings";
    case Case::kSymlinkMember: return "SymlinkMember";
    case Case::kDotDotSlash: return "DotDotSlash";
    case Case::kDotDotBackslash: return "DotDotBackslash";
    case Case::kAbsolute: return "Absolute";
    case Case::kSymlinkInCwd: return "SymlinkInCwd";
    case Case::kNoMember: return "NoMember";
    case Case::kTruncated: return "Truncated";
    case Case::kFlippedByte: return "FlippedByte";
    case Case::kHuge: return "Huge";
  }
  return "?";
}

// What a case must give: the exit code and the kept text (empty: no file).
struct Expected {
  std::vector<int> codes;  // any of these
  std::optional<std::string> content;
};

// A longer text, so that real archivers compress it.
std::string LongText() {
  std::string s;
  for (int i = 0; i < 300; ++i) s += "Line " + std::to_string(i) + " of the description\r\n";
  return s;
}

struct Scene {
  std::string root;      // the temporary tree
  std::string outside;   // a file the hostile cases aim at
  std::string spelling;  // the stored spelling of FILE_ID.DIZ
};

std::vector<Member> MembersFor(Case c, const Scene& s) {
  const std::string& n = s.spelling;
  const std::string other = n == "FILE_ID.DIZ" ? "file_id.diz" : "FILE_ID.DIZ";
  switch (c) {
    case Case::kPlain:
    case Case::kSymlinkInCwd:
      return {{"README.TXT", "read me\r\n"}, {n, kDescription}};
    case Case::kInFolderOnly: return {{"SUB/" + n, kDescription}};
    case Case::kRootBeatsFolder: return {{"SUB/" + n, "folder\r\n"}, {n, kDescription}};
    case Case::kTwoSpellings: return {{n, kDescription}, {other, "second\r\n"}};
    case Case::kSymlinkMember: return {{n, s.outside, Kind::kSymlink}};
    case Case::kDotDotSlash: return {{"../" + n, kDescription}};
    case Case::kDotDotBackslash: return {{"..\\" + n, kDescription}};
    case Case::kAbsolute: return {{s.root + "/abs/" + n, kDescription}};
    case Case::kNoMember: return {{"README.TXT", "read me\r\n"}};
    case Case::kTruncated:
    case Case::kFlippedByte: return {{n, LongText()}};
    case Case::kHuge: return {{n, std::string(100 * kMiB, '\0')}};
  }
  return {};
}

Expected ExpectedFor(Case c) {
  switch (c) {
    case Case::kPlain:
    case Case::kInFolderOnly:
    case Case::kRootBeatsFolder:
    case Case::kTwoSpellings:
    case Case::kSymlinkInCwd: return {{0}, kDescription};
    case Case::kSymlinkMember:
    case Case::kNoMember: return {{11}, std::nullopt};
    // A name that climbs out is still a member in a folder: its text may
    // be kept here, or the reader may refuse the name.
    case Case::kDotDotSlash:
    case Case::kDotDotBackslash:
    case Case::kAbsolute: return {{0, 2, 11}, kDescription};
    case Case::kTruncated:
    case Case::kFlippedByte: return {{2}, std::nullopt};
    case Case::kHuge: return {{0}, std::string(kMiB, '\0')};
  }
  return {};
}

// Builds the archive for a case in dir; nothing when the format or its
// archiver cannot express the case.
using Builder = std::function<std::optional<std::string>(Case, const Scene&, const std::string& dir)>;

std::string Put(const std::string& dir, const std::string& name, const std::string& bytes) {
  WriteFile(dir + "/" + name, bytes);
  return dir + "/" + name;
}

// Changes one byte of the member's data (found by its text, or, in a
// compressed single-member archive, the middle of the file).
std::string Damage(Case c, std::string archive, const std::string& text) {
  std::size_t at = archive.find(text);
  std::size_t mid = at != std::string::npos ? at + text.size() / 2 : archive.size() / 2;
  if (c == Case::kFlippedByte) archive[mid] = static_cast<char>(archive[mid] ^ 0x20);
  if (c == Case::kTruncated) archive.resize(mid);
  return archive;
}

Builder Generated(Layout layout) {
  return [layout](Case c, const Scene& s, const std::string& dir) -> std::optional<std::string> {
    std::string bytes = MakeArchive(layout, MembersFor(c, s));
    if (c == Case::kTruncated || c == Case::kFlippedByte) bytes = Damage(c, bytes, LongText());
    return Put(dir, "test.arc", bytes);
  };
}

// Real archivers run in a folder holding the members as files, given the
// members' names, or the folder itself as "." (whole_folder).
Builder RealArchiver(std::vector<std::string> command, bool whole_folder = false) {
  return [command, whole_folder](Case c, const Scene& s, const std::string& dir) -> std::optional<std::string> {
    const std::string src = dir + "/src";
    mkdir(src.c_str(), 0755);
    std::vector<std::string> argv = command;
    const std::string archive = dir + "/test.arc";
    argv.push_back(archive);
    for (const Member& m : MembersFor(c, s)) {
      std::size_t slash = m.name.rfind('/');
      if (slash != std::string::npos) mkdir((src + "/" + m.name.substr(0, slash)).c_str(), 0755);
      if (m.kind == Kind::kSymlink) {
        if (symlink(m.data.c_str(), (src + "/" + m.name).c_str()) != 0) return std::nullopt;
      } else {
        WriteFile(src + "/" + m.name, m.data);
      }
      if (!whole_folder) argv.push_back(m.name);
    }
    if (whole_folder) argv.push_back(".");
    diz::testing::RunOptions options;
    options.cwd = src;
    diz::testing::RunResult r = diz::testing::Run(argv, options);
    EXPECT_EQ(0, r.exit_code) << argv[0] << ": " << r.out << r.err;
    if (c == Case::kTruncated || c == Case::kFlippedByte)
      WriteFile(archive, Damage(c, ReadFile(archive), LongText()));
    return archive;
  };
}

struct Fixture {
  std::string label;
  std::string command;                 // how the collector calls it; ARCH is replaced
  std::vector<std::string> programs;   // the back ends and the archiver it needs
  Builder build;
  std::vector<Case> cannot;            // cases the format or its archiver cannot express
  // The exit codes of a damaged archive, where not 2 alone: a bzip2 block
  // that decodes to no tar is a file without the member (11).
  std::vector<int> damaged_codes = {};
  // The stream is read to its end: 100 MB of zeros from some 100 KB of
  // archive spend the work budget, and the archive is damaged.
  bool read_to_end = false;
};

const std::vector<Case> kNoHostileNames = {Case::kDotDotSlash, Case::kDotDotBackslash,
                                           Case::kAbsolute, Case::kSymlinkMember};
// arc keeps neither folders nor case, and crunching 100 MB takes it long.
const std::vector<Case> kArcCannot = {Case::kDotDotSlash,   Case::kDotDotBackslash,
                                      Case::kAbsolute,      Case::kSymlinkMember,
                                      Case::kInFolderOnly,  Case::kRootBeatsFolder,
                                      Case::kTwoSpellings,  Case::kHuge};

const std::vector<Fixture>& Fixtures() {
  static const std::vector<Fixture> fixtures = {
      {"ZipByZip", "PKUNZIP.EXE -o -ed -3 -- ARCH FILE_ID.DIZ >/dev/null", {"zip", "7zz", "unzip"},
       RealArchiver({"zip", "-q", "-y"}),
       {Case::kDotDotSlash, Case::kDotDotBackslash, Case::kAbsolute}},
      {"ZipNames", "PKUNZIP.EXE -o -ed -3 -- ARCH FILE_ID.DIZ >/dev/null", {"7zz", "unzip"},
       Generated(Layout::kZipStored), {Case::kHuge}},
      {"ZipShrunk", "PKUNZIP.EXE -o -ed -3 -- ARCH FILE_ID.DIZ >/dev/null", {"7zz", "unzip"},
       Generated(Layout::kZipShrunk), {Case::kHuge, Case::kTruncated}},
      {"Lha0", "LHA.EXE e /cm ARCH FILE_ID.DIZ", {},
       Generated(Layout::kLha0), {Case::kSymlinkMember}},
      {"Lha1", "LHA.EXE e /cm ARCH FILE_ID.DIZ", {},
       Generated(Layout::kLha1), {Case::kSymlinkMember}},
      {"Lha2", "LHA.EXE e /cm ARCH FILE_ID.DIZ", {}, Generated(Layout::kLha2), {}},
      {"LhaPm0", "LHA.EXE e /cm ARCH FILE_ID.DIZ", {},
       Generated(Layout::kLhaPm0), {}},
      {"Rar", "RAR.EXE e ARCH FILE_ID.DIZ >/dev/null", {"lsar", "unar"},
       Generated(Layout::kRar), {}},
      {"Zoo", "ZOO.EXE eO ARCH FILE_ID.DIZ >/dev/null", {},
       Generated(Layout::kZoo), {Case::kSymlinkMember}},
      // ACE stores no links.
      {"Ace", "ACE e -yo ARCH FILE_ID.DIZ >/dev/null", {}, Generated(Layout::kAce),
       {Case::kSymlinkMember}},
      {"ArjByArj", "ARJ.EXE e -c -y ARCH FILE_ID.DIZ >/dev/null", {"arj", "7zz", "lsar", "unar"},
       RealArchiver({"arj", "a", "-y"}), kNoHostileNames},
      {"ArcByArc", "PKUNPAK.EXE -r ARCH FILE_ID.DIZ >/dev/null", {"arc"},
       RealArchiver({"arc", "a"}), kArcCannot},
      {"PakByArc", "PAK.EXE E /WA ARCH FILE_ID.DIZ >/dev/null", {"arc"},
       RealArchiver({"arc", "a"}), kArcCannot},
      // Today's kinds, by their real archivers. 7zz orders the members
      // itself (no first of two spellings); a name that climbs out does
      // not reach the archive as given.
      {"SevenZipBy7zz", "UN7Z e -y ARCH FILE_ID.DIZ >/dev/null", {"7zz"},
       RealArchiver({"7zz", "a", "-bd", "-snl"}), {Case::kDotDotSlash, Case::kAbsolute, Case::kTwoSpellings}},
      // gcab stores what a link points to; its checksums cover the data.
      {"CabByGcab", "UN7Z e -y ARCH FILE_ID.DIZ >/dev/null", {"gcab"},
       RealArchiver({"gcab", "-c"}), {Case::kDotDotSlash, Case::kAbsolute, Case::kSymlinkMember}},
      {"CabByGcabCompressed", "UN7Z e -y ARCH FILE_ID.DIZ >/dev/null", {"gcab"},
       RealArchiver({"gcab", "-c", "-z"}), {Case::kDotDotSlash, Case::kAbsolute, Case::kSymlinkMember}},
      // ISO 9660 checks nothing, and keeps its names in an order of its
      // own; read without Rock Ridge, it holds no links (a link reads as
      // an empty file).
      {"IsoByGenisoimage", "UN7Z e -y ARCH FILE_ID.DIZ >/dev/null", {"genisoimage"},
       RealArchiver({"genisoimage", "-quiet", "-R", "-J", "-o"}, true),
       {Case::kDotDotSlash, Case::kDotDotBackslash, Case::kAbsolute, Case::kTwoSpellings, Case::kFlippedByte,
        Case::kSymlinkMember}},
      // A plain tar checks its headers only; tar is to take the names it
      // is given as they are.
      {"TarByTar", "UNTAR -xf ARCH FILE_ID.DIZ >/dev/null", {"tar"}, RealArchiver({"tar", "--no-unquote", "-cf"}),
       {Case::kAbsolute, Case::kFlippedByte}},
      {"TarGzByTar", "UNTAR -xf ARCH FILE_ID.DIZ >/dev/null", {"tar"}, RealArchiver({"tar", "--no-unquote", "-czf"}),
       {Case::kAbsolute}, {}, true},
      {"TarBz2ByTar", "UNTAR -xf ARCH FILE_ID.DIZ >/dev/null", {"tar", "bzip2"}, RealArchiver({"tar", "--no-unquote", "-cjf"}),
       {Case::kAbsolute}, {2, 11}, true},
      {"TarXzByTar", "UNTAR -xf ARCH FILE_ID.DIZ >/dev/null", {"tar", "xz"}, RealArchiver({"tar", "--no-unquote", "-cJf"}),
       {Case::kAbsolute}, {}, true},
      {"TarZstByTar", "UNTAR -xf ARCH FILE_ID.DIZ >/dev/null", {"tar", "zstd"},
       RealArchiver({"tar", "--no-unquote", "--zstd", "-cf"}), {Case::kAbsolute}, {}, true},
  };
  return fixtures;
}

const std::vector<std::string> kSpellings = {"FILE_ID.DIZ", "file_id.diz", "File_Id.Diz"};

struct Param {
  std::size_t fixture;
  Case c;
  std::string spelling;
};

std::vector<Param> AllParams() {
  std::vector<Param> params;
  for (std::size_t f = 0; f < Fixtures().size(); ++f)
    for (Case c = Case::kPlain; c <= Case::kHuge; c = static_cast<Case>(static_cast<int>(c) + 1))
      for (const std::string& spelling : kSpellings) {
        const std::vector<Case>& cannot = Fixtures()[f].cannot;
        if (std::find(cannot.begin(), cannot.end(), c) != cannot.end()) continue;
        // The size cap and the link in the current directory do not
        // depend on the spelling.
        if ((c == Case::kHuge || c == Case::kSymlinkInCwd) && spelling != kSpellings[0]) continue;
        params.push_back({f, c, spelling});
      }
  return params;
}

// Every file under root with its content (links by target), less the
// current directory of the call.
std::map<std::string, std::string> Snapshot(const std::string& root, const std::string& skip) {
  std::map<std::string, std::string> files;
  std::function<void(const std::string&)> walk = [&](const std::string& dir) {
    for (const std::string& name : ListDir(dir)) {
      const std::string path = dir + "/" + name;
      if (path == skip) continue;
      struct stat st;
      if (lstat(path.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        files[path] = "<dir>";
        walk(path);
      } else if (S_ISLNK(st.st_mode)) {
        char target[4096];
        ssize_t n = readlink(path.c_str(), target, sizeof target);
        files[path] = "<link>" + std::string(target, n > 0 ? n : 0);
      } else {
        files[path] = std::to_string(st.st_size) + ":" + std::to_string(st.st_mtime);
      }
    }
  };
  walk(root);
  return files;
}

std::string PathList() {
  const char* path = std::getenv("PATH");
  return diz::testing::LibexecDir() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

class StandInTest : public ::testing::TestWithParam<Param> {};

TEST_P(StandInTest, KeepsOnlyTheVerifiedMember) {
  const Fixture& fixture = Fixtures()[GetParam().fixture];
  const Case c = GetParam().c;
  for (const std::string& program : fixture.programs) {
    ASSERT_TRUE(diz::testing::HaveProgram(program))
        << program << " is not installed: this test needs it (make deps installs it)";
  }

  TempDir tmp;
  Scene scene{tmp.path(), tmp / "outside.txt", GetParam().spelling};
  WriteFile(scene.outside, "outside\n");
  const std::string area = tmp / "area", cwd = tmp / "cwd", build = tmp / "build";
  for (const std::string& d : {area, cwd, build, tmp / "abs"}) mkdir(d.c_str(), 0755);
  std::optional<std::string> made = fixture.build(c, scene, build);
  ASSERT_TRUE(made.has_value());
  // The collector passes the upper-cased DOS name of a lower-case host file.
  ASSERT_EQ(0, rename(made->c_str(), (area + "/test.arc").c_str()));
  if (c == Case::kSymlinkInCwd) {
    ASSERT_EQ(0, symlink(scene.outside.c_str(), (cwd + "/FILE_ID.DIZ").c_str()));
  }

  const auto before = Snapshot(tmp.path(), cwd);
  std::string command = fixture.command;
  command.replace(command.find("ARCH"), 4, area + "/TEST.ARC");
  diz::testing::RunOptions options;
  options.cwd = cwd;
  options.set_env = {"PATH=" + PathList()};
  diz::testing::RunResult r = diz::testing::Run({"/bin/sh", "-c", command}, options);

  Expected want = ExpectedFor(c);
  if ((c == Case::kTruncated || c == Case::kFlippedByte) && !fixture.damaged_codes.empty())
    want.codes = fixture.damaged_codes;
  if (c == Case::kHuge && fixture.read_to_end) want = {{2}, std::nullopt};
  EXPECT_NE(want.codes.end(), std::find(want.codes.begin(), want.codes.end(), r.exit_code))
      << "exit " << r.exit_code << ", stderr: " << r.err;
  EXPECT_EQ("", r.out) << "nothing may reach standard output";
  if (r.exit_code == 11) {
    EXPECT_EQ("", r.err) << "an archive without the member is the normal case: no message";
  } else if (r.exit_code != 0) {
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << "a failure gives its reason: " << r.err;
  }
  const std::vector<std::string> left = ListDir(cwd);
  if (r.exit_code == 0) {
    ASSERT_EQ(std::vector<std::string>{"FILE_ID.DIZ"}, left);
    struct stat st;
    ASSERT_EQ(0, lstat((cwd + "/FILE_ID.DIZ").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_TRUE(want.content.has_value());
    const std::string got = ReadFile(cwd + "/FILE_ID.DIZ");
    EXPECT_EQ(want.content->size(), got.size());
    EXPECT_TRUE(*want.content == got) << got.substr(0, 80);
  } else if (c == Case::kSymlinkInCwd) {
    EXPECT_EQ(std::vector<std::string>{"FILE_ID.DIZ"}, left);
  } else {
    EXPECT_EQ(std::vector<std::string>{}, left) << "a failure leaves nothing";
  }
  EXPECT_EQ(before, Snapshot(tmp.path(), cwd)) << "a file outside the current directory changed";
  EXPECT_EQ("outside\n", ReadFile(scene.outside));
}

std::string ParamName(const ::testing::TestParamInfo<Param>& info) {
  std::string spelling;
  for (char ch : info.param.spelling)
    if (std::isalnum(static_cast<unsigned char>(ch))) spelling += ch;
  return Fixtures()[info.param.fixture].label + "_" + CaseName(info.param.c) + "_" + spelling;
}

// Calls that cannot give a member: each fails with code 2, a reason, and
// nothing written.
TEST(StandInCallTest, RefusesWhatItCannotRead) {
  TempDir tmp;
  WriteFile(tmp / "a.zip", MakeArchive(Layout::kZipStored, {{"FILE_ID.DIZ", kDescription}}));
  WriteFile(tmp / "a.rar", MakeArchive(Layout::kRar, {{"FILE_ID.DIZ", kDescription}}));
  const std::string zip = tmp / "A.ZIP", rar = tmp / "A.RAR";
  const std::string dir = diz::testing::LibexecDir() + "/";
  struct Row {
    std::vector<std::string> argv;
  } rows[] = {
      {{dir + "PKUNZIP.EXE"}},
      {{dir + "PKUNZIP.EXE", zip}},
      {{dir + "DWC.EXE", "e", zip, "FILE_ID.DIZ"}},
      {{dir + "SQZ.EXE", "e", "/o1", zip, "FILE_ID.DIZ"}},
      {{dir + "UC.EXE", "e", zip, "FILE_ID.DIZ"}},
      {{dir + "diz-unarc", "e", zip, "FILE_ID.DIZ"}},
      {{dir + "PKUNZIP.EXE", "-o", rar, "FILE_ID.DIZ"}},  // each name reads its own format
      {{dir + "RAR.EXE", "e", zip, "FILE_ID.DIZ"}},
      {{dir + "ARJ.EXE", "e", zip, "FILE_ID.DIZ"}},
      {{dir + "ZOO.EXE", "eO", zip, "FILE_ID.DIZ"}},
      {{dir + "PKUNPAK.EXE", "-r", zip, "FILE_ID.DIZ"}},
      {{dir + "LHA.EXE", "e", zip, "FILE_ID.DIZ"}},
      {{dir + "ACE", "e", zip, "FILE_ID.DIZ"}},
      {{dir + "PKUNZIP.EXE", tmp / "NONE.ZIP", "FILE_ID.DIZ"}},
  };
  for (const Row& row : rows) {
    const std::string cwd = tmp / "cwd";
    mkdir(cwd.c_str(), 0755);
    diz::testing::RunOptions options;
    options.cwd = cwd;
    diz::testing::RunResult r = diz::testing::Run(row.argv, options);
    const std::string call = row.argv[0].substr(dir.size()) + " with " +
                             std::to_string(row.argv.size() - 1) + " arguments";
    EXPECT_EQ(2, r.exit_code) << call << ": " << r.err;
    EXPECT_EQ("", r.out) << call;
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << call << ": " << r.err;
    EXPECT_EQ(std::vector<std::string>{}, ListDir(cwd)) << call;
    rmdir(cwd.c_str());
  }
}

// No description of JAR is public: the stand-in says so, and ends as for
// an archive without the member.
TEST(StandInCallTest, JarIsAnArchiveWithoutTheMember) {
  TempDir tmp;
  WriteFile(tmp / "a.jar", std::string(14, '\0') + "\x1A" "Jar\x1B" + std::string(20, '\0'));
  const std::string cwd = tmp / "cwd";
  mkdir(cwd.c_str(), 0755);
  diz::testing::RunOptions options;
  options.cwd = cwd;
  diz::testing::RunResult r =
      diz::testing::Run({diz::testing::LibexecDir() + "/JAR16", "e", "-y", tmp / "A.JAR", "FILE_ID.DIZ"}, options);
  EXPECT_EQ(11, r.exit_code);
  EXPECT_EQ("JAR16: JAR archives cannot be read on this system\n", r.err);
  EXPECT_EQ(std::vector<std::string>{}, ListDir(cwd));
}

// The reader of our own for ACE picks the member by the same rules as
// every reader: a folder of the name is no member, the first file of a
// path stored twice wins, and a name with a line break is no other name.
TEST(StandInAceTest, ChoosesTheMemberAsEveryReaderDoes) {
  struct Row {
    const char* label;
    std::vector<Member> members;
    int code;
    std::string content;  // when code is 0
  } rows[] = {
      {"folder of the name", {{"FILE_ID.DIZ", "", Kind::kDir}}, 11, ""},
      {"folder, then the file in a subfolder",
       {{"FILE_ID.DIZ", "", Kind::kDir}, {"SUB/FILE_ID.DIZ", kDescription}}, 0, kDescription},
      {"same path twice", {{"FILE_ID.DIZ", kDescription}, {"FILE_ID.DIZ", "second\r\n"}}, 0, kDescription},
      {"line break in a name", {{"X\nFILE_ID.DIZ", "phantom"}}, 11, ""},
  };
  for (const Row& row : rows) {
    TempDir tmp;
    const std::string cwd = tmp / "cwd";
    mkdir(cwd.c_str(), 0755);
    WriteFile(tmp / "test.ace", MakeArchive(Layout::kAce, row.members));
    diz::testing::RunOptions options;
    options.cwd = cwd;
    diz::testing::RunResult r = diz::testing::Run(
        {diz::testing::LibexecDir() + "/ACE", "e", "-yo", tmp / "TEST.ACE", "FILE_ID.DIZ"},
        options);
    EXPECT_EQ(row.code, r.exit_code) << row.label << ": " << r.err;
    EXPECT_EQ("", r.out) << row.label;
    if (row.code == 0) {
      EXPECT_EQ(std::vector<std::string>{"FILE_ID.DIZ"}, ListDir(cwd)) << row.label;
      EXPECT_EQ(row.content, ReadFile(cwd + "/FILE_ID.DIZ")) << row.label;
    } else {
      EXPECT_EQ(row.code == 11, r.err.empty()) << row.label << ": " << r.err;
      EXPECT_EQ(std::vector<std::string>{}, ListDir(cwd)) << row.label;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, StandInTest, ::testing::ValuesIn(AllParams()), ParamName);

}  // namespace
}  // namespace diz::unarc
