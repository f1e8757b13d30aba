// gleano over an area holding one archive of every kind the stand-ins
// read: each description comes through the real stand-in and back end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/samples.h"
#include "tests/support/support.h"
#include "tests/support/test_archives.h"

namespace diz {
namespace {

using testing::Layout;
using testing::MakeArchive;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::string kNotFound = "* FILE_ID.DIZ NOT FOUND *";

using testing::ReportEntry;

// A text the DOS archivers compress, so that the first member carries the
// method the collector recognises (ARC crunched, PAK squashed).
std::string ReadMe() {
  std::string s;
  for (int i = 0; i < 200; ++i) s += "This is the read-me file of a BBS door game.\r\n";
  return s;
}

void RealArchive(const std::vector<std::string>& command, const std::string& archive,
                 const std::string& description) {
  TempDir src;
  WriteFile(src / "AREADME.TXT", ReadMe());
  WriteFile(src / "FILE_ID.DIZ", description);
  std::vector<std::string> argv = command;
  argv.push_back(archive);
  argv.push_back("AREADME.TXT");
  argv.push_back("FILE_ID.DIZ");
  testing::RunOptions options;
  options.cwd = src.path();
  testing::RunResult r = testing::Run(argv, options);
  ASSERT_EQ(0, r.exit_code) << argv[0] << ": " << r.out << r.err;
}

TEST(UnarchiversEndToEndTest, GleanoGetsTheDescriptionOfEveryReadableKind) {
  for (const char* program : {"gleano"})
    ASSERT_TRUE(testing::Exists(testing::BinPath(program))) << program << " is not built";
  for (const char* program :
       {"zip", "arj", "arc", "7zz", "unzip", "lsar", "unar"})
    ASSERT_TRUE(testing::HaveProgram(program)) << program << " is not installed (make deps)";
  ASSERT_TRUE(testing::Exists(testing::LibexecDir() + "/PKUNZIP.EXE")) << "stand-ins not built";

  TempDir area, work;
  auto generated = [&](Layout layout, const std::string& name, const std::string& text) {
    WriteFile(area / name,
              MakeArchive(layout, {{"AREADME.TXT", ReadMe()}, {"FILE_ID.DIZ", text}}));
  };
  RealArchive({"zip", "-q", "-X"}, area / "ZIPPED.ZIP", "Made by zip\r\n");
  RealArchive({"arj", "a", "-y"}, area / "ARJED.ARJ", "Made by arj\r\n");
  RealArchive({"arc", "a"}, area / "ARCED.ARC", "Made by arc, crunched\r\n");
  RealArchive({"arc", "aq"}, area / "PAKED.PAK", "Made by arc, squashed\r\n");
  generated(Layout::kZipShrunk, "SHRUNK.ZIP", "A shrunk member\r\n");
  generated(Layout::kLha0, "LEVEL0.LZH", "LHA header level 0\r\n");
  generated(Layout::kLha1, "LEVEL1.LZH", "LHA header level 1\r\n");
  generated(Layout::kLha2, "LEVEL2.LZH", "LHA header level 2\r\n");
  generated(Layout::kRar, "STORED.RAR", "RAR stored\r\n");
  generated(Layout::kZoo, "STORED.ZOO", "ZOO stored\r\n");
  generated(Layout::kAce, "STORED.ACE", "ACE stored\r\n");
  WriteFile(area / "NOTHING.ZIP", MakeArchive(Layout::kZipStored, {{"README.TXT", "x"}}));

  testing::RunOptions options;
  options.cwd = work.path();
  testing::RunResult r = testing::Run({testing::BinPath("gleano"), area.path() + "/*.*"}, options);
  ASSERT_EQ(0, r.exit_code) << r.out << r.err;
  const std::string report = ReadFile(work / "GLEANO.TXT");
  const std::vector<std::string> expected = {
      ReportEntry("ARCED.ARC", {"Made by arc, crunched"}),
      ReportEntry("ARJED.ARJ", {"Made by arj"}),
      ReportEntry("LEVEL0.LZH", {"LHA header level 0"}),
      ReportEntry("LEVEL1.LZH", {"LHA header level 1"}),
      ReportEntry("LEVEL2.LZH", {"LHA header level 2"}),
      ReportEntry("NOTHING.ZIP", {kNotFound}),
      ReportEntry("PAKED.PAK", {"Made by arc, squashed"}),
      ReportEntry("SHRUNK.ZIP", {"A shrunk member"}),
      ReportEntry("STORED.ACE", {"ACE stored"}),
      ReportEntry("STORED.RAR", {"RAR stored"}),
      ReportEntry("STORED.ZOO", {"ZOO stored"}),
      ReportEntry("ZIPPED.ZIP", {"Made by zip"}),
  };
  std::string all;
  for (const std::string& entry : expected) {
    EXPECT_NE(std::string::npos, report.find(entry)) << "missing:\n" << entry << "in:\n" << report;
    all += entry;
  }
  EXPECT_NE(std::string::npos, report.find(all)) << report;
  EXPECT_EQ(std::vector<std::string>{"GLEANO.TXT"}, testing::ListDir(work.path()));
}

// The bytes of a file of the project or beside it; "" when it is missing.
std::string SourceFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The method byte of the ARC header of member name (headers: 1A, method,
// a 13-byte name, then the stored size at 15; 29 bytes in all, 25 for the
// old method 1), or -1.
int ArcMethodOf(const std::string& archive, const std::string& name) {
  std::size_t at = 0;
  while (at + 2 <= archive.size() && archive[at] == 0x1A && archive[at + 1] != 0) {
    const int method = static_cast<std::uint8_t>(archive[at + 1]);
    const std::size_t header = method == 1 ? 25 : 29;
    if (at + header > archive.size()) return -1;
    if (std::string(archive.c_str() + at + 2) == name) return method;
    std::uint32_t stored = 0;
    for (int i = 3; i >= 0; --i) stored = stored << 8 | static_cast<std::uint8_t>(archive[at + 15 + i]);
    at += header + stored;
  }
  return -1;
}

// An ARC archive built by arc in steps: each step adds its files with its
// command ("a" crunches where that pays, "as" stores, "aq" squashes).
void ArcInSteps(const std::string& archive, const std::string& description,
                const std::vector<std::pair<std::string, std::vector<std::string>>>& steps) {
  TempDir src;
  WriteFile(src / "AREADME.TXT", ReadMe());
  WriteFile(src / "FILE_ID.DIZ", description);
  for (const auto& [command, files] : steps) {
    std::vector<std::string> argv = {"arc", command, archive};
    argv.insert(argv.end(), files.begin(), files.end());
    testing::RunOptions options;
    options.cwd = src.path();
    testing::RunResult r = testing::Run(argv, options);
    ASSERT_EQ(0, r.exit_code) << "arc " << command << ": " << r.out << r.err;
  }
}

// A description of several lines that the ARC methods compress.
std::string LongDescription(const std::string& what) {
  std::string s;
  for (int i = 1; i <= 6; ++i) s += what + ", line " + std::to_string(i) + " of the description\r\n";
  return s;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// gleano over one area with an archive of each kind the readers of our
// own read (ARC with its stored, crunched and squashed members, PAK's
// distilled method, ZOO stored and LZW, ACE, SQZ, DWC, UC2) and a JAR, which cannot be
// read: every description comes through the stand-in.
TEST(UnarchiversEndToEndTest, GleanoGetsTheDescriptionOfEveryKindOurReadersRead) {
  ASSERT_TRUE(testing::Exists(testing::BinPath("gleano"))) << "gleano is not built";
  ASSERT_TRUE(testing::HaveProgram("arc")) << "arc is not installed (make deps)";
  ASSERT_TRUE(testing::Exists(testing::LibexecDir() + "/super.dat")) << "the UC2 dictionary is not beside the stand-ins";

  TempDir area, work;
  std::vector<std::string> expected;
  auto expect = [&](const std::string& name, const std::vector<std::string>& lines) {
    expected.push_back(ReportEntry(name, lines));
  };

  // ARC by arc: the first member crunched (the mark the collector knows
  // ARC by) and FILE_ID.DIZ crunched, stored or squashed.
  const std::string crunched = LongDescription("ARC, crunched");
  ArcInSteps(area / "CRUNCHED.ARC", crunched, {{"a", {"AREADME.TXT", "FILE_ID.DIZ"}}});
  expect("CRUNCHED.ARC", LinesOf(crunched));
  ArcInSteps(area / "STORED.ARC", "ARC, stored\r\n", {{"a", {"AREADME.TXT"}}, {"as", {"FILE_ID.DIZ"}}});
  expect("STORED.ARC", {"ARC, stored"});
  // All squashed: 1A 09 at the start, which the collector takes for PAK.
  const std::string squashed = LongDescription("ARC, squashed");
  ArcInSteps(area / "SQUASHED.ARC", squashed, {{"aq", {"AREADME.TXT", "FILE_ID.DIZ"}}});
  expect("SQUASHED.ARC", LinesOf(squashed));
  {
    const std::string crunched_arc = ReadFile(area / "CRUNCHED.ARC");
    const std::string stored_arc = ReadFile(area / "STORED.ARC");
    const std::string squashed_arc = ReadFile(area / "SQUASHED.ARC");
    ASSERT_EQ(8, ArcMethodOf(crunched_arc, "AREADME.TXT"));
    ASSERT_EQ(8, ArcMethodOf(crunched_arc, "FILE_ID.DIZ"));
    ASSERT_EQ(8, ArcMethodOf(stored_arc, "AREADME.TXT"));
    ASSERT_EQ(2, ArcMethodOf(stored_arc, "FILE_ID.DIZ"));
    ASSERT_EQ(9, ArcMethodOf(squashed_arc, "AREADME.TXT"));
    ASSERT_EQ(9, ArcMethodOf(squashed_arc, "FILE_ID.DIZ"));
  }

  // Real archives of one member, the Apache licence, renamed to
  // FILE_ID.DIZ: the member is Debian's copy of the licence without its
  // first, empty line, and the description its first 50 lines.
  auto licence_lines = [] {
    const std::string licence = SourceFile("/usr/share/common-licenses/Apache-2.0");
    EXPECT_FALSE(licence.empty()) << "/usr/share/common-licenses/Apache-2.0 is missing (base-files)";
    std::vector<std::string> lines = LinesOf(licence.empty() ? licence : licence.substr(1));
    lines.resize(50);
    return lines;
  };
  std::vector<std::string> left_out;  // the rows whose sample is missing
  // PAK's distilled method: the name field of the ARC-style header, which
  // no checksum covers.
  if (samples::There("unarc-rs__pak_license.pak", "the PAK row (distilled)", &left_out)) {
    const std::string pak = ReadFile(samples::Path("unarc-rs__pak_license.pak"));
    ASSERT_TRUE(pak.size() > 15 && ArcMethodOf(pak, "LICENSE") == 11) << "not the distilled PAK sample";
    std::string renamed = pak;
    renamed.replace(2, 13, std::string("FILE_ID.DIZ\0\0", 13));
    WriteFile(area / "DISTILL.PAK", renamed);
    expect("DISTILL.PAK", licence_lines());
  }
  // ZOO's LZW method: the short name of the one directory entry (at 42),
  // whose own CRC-16 at 54 covers the entry with that field as zeros.
  if (samples::There("unarc-rs__zoo_default.zoo", "the ZOO row (LZW)", &left_out)) {
    const std::string zoo = ReadFile(samples::Path("unarc-rs__zoo_default.zoo"));
    ASSERT_TRUE(zoo.size() > 42 + 58 && zoo.compare(42 + 38, 8, std::string("license\0", 8)) == 0 && zoo[42 + 5] == 1)
        << "not the LZW ZOO sample";
    const std::size_t entry = 42;
    const std::size_t variable = static_cast<std::uint8_t>(zoo[entry + 51]) | static_cast<std::uint8_t>(zoo[entry + 52]) << 8;
    ASSERT_LE(entry + 56 + variable, zoo.size());
    std::string renamed = zoo;
    renamed.replace(entry + 38, 13, std::string("FILE_ID.DIZ\0\0", 13));
    const std::uint16_t crc = testing::Crc16(renamed.substr(entry, 54) + std::string(2, '\0') +
                                             renamed.substr(entry + 56, variable));
    renamed[entry + 54] = static_cast<char>(crc & 0xFF);
    renamed[entry + 55] = static_cast<char>(crc >> 8);
    WriteFile(area / "LZW.ZOO", renamed);
    expect("LZW.ZOO", licence_lines());
  }

  auto generated = [&](Layout layout, const std::string& name, const std::string& text) {
    WriteFile(area / name, MakeArchive(layout, {{"AREADME.TXT", ReadMe()}, {"FILE_ID.DIZ", text}}));
    expect(name, LinesOf(text));
  };
  generated(Layout::kZoo, "STORED.ZOO", "ZOO stored\r\n");
  generated(Layout::kAce, "STORED.ACE", "ACE stored\r\n");

  // Fixtures of the readers' tests (readers/testdata/README.md).
  auto fixture = [&](const std::string& file, const std::string& name, const std::vector<std::string>& lines) {
    const std::string bytes = SourceFile(DIZ_READERS_TESTDATA "/" + file);
    ASSERT_FALSE(bytes.empty()) << "missing fixture " << file;
    WriteFile(area / name, bytes);
    expect(name, lines);
  };
  fixture("diz_stored.sqz", "STORED.SQZ", {"Test description"});
  fixture("diz_stored.dwc", "STORED.DWC", {"Test description"});
  fixture("diz_super.uc2", "SUPER.UC2", {"UC2 archive, compressed against its dictionary"});

  // JAR's main-header mark: no reader, no description.
  std::string jar(64, '\0');
  jar.replace(14, 5, "\x1A" "Jar\x1B");
  WriteFile(area / "LOOKS.JAR", jar);
  expect("LOOKS.JAR", {kNotFound});

  std::sort(expected.begin(), expected.end());
  testing::RunOptions options;
  options.cwd = work.path();
  testing::RunResult r = testing::Run({testing::BinPath("gleano"), area.path() + "/*.*"}, options);
  ASSERT_EQ(0, r.exit_code) << r.out << r.err;
  const std::string report = ReadFile(work / "GLEANO.TXT");
  std::string all;
  for (const std::string& entry : expected) {
    EXPECT_NE(std::string::npos, report.find(entry)) << "missing:\n" << entry << "in:\n" << report;
    all += entry;
  }
  EXPECT_NE(std::string::npos, report.find(all)) << report;
  EXPECT_NE(std::string::npos, r.err.find("JAR archives cannot be read on this system")) << r.err;
  EXPECT_EQ(std::vector<std::string>{"GLEANO.TXT"}, testing::ListDir(work.path()));
  DIZ_SKIP_IF_LEFT_OUT(left_out);
}

std::string UpperCase(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// gleano over an area of today's uploads, each made by its real archiver:
// 7z, CAB, ISO 9660, tar plain and in every stream, the tarball's top
// folder, DESC.SDI in a ZIP and a 7z, plain compressed files, and
// damaged and cut archives of each kind, which leave nothing behind.
TEST(UnarchiversEndToEndTest, GleanoGetsTheDescriptionsOfTodaysUploads) {
  for (const char* program : {"7zz", "tar", "gzip", "bzip2", "xz", "zstd", "genisoimage", "gcab", "zip"})
    ASSERT_TRUE(testing::HaveProgram(program)) << program << " is not installed (make deps)";
  ASSERT_TRUE(testing::Exists(testing::LibexecDir() + "/UN7Z")) << "stand-ins not built";
  ASSERT_TRUE(testing::Exists(testing::LibexecDir() + "/UNTAR")) << "stand-ins not built";

  TempDir area, work;
  std::vector<std::string> expected;
  using Files = std::vector<testing::TreeFile>;
  auto make = [&](const std::vector<std::string>& command, const std::string& name, const Files& files) {
    testing::RunResult r = testing::ArchiveTree(command, area / name, files);
    ASSERT_EQ(0, r.exit_code) << command[0] << " " << name << ": " << r.out << r.err;
  };
  // Made with FILE_ID.DIZ beside a read-me file; described by it.
  auto described = [&](const std::vector<std::string>& command, const std::string& name) {
    make(command, name, {{"README.TXT", ReadMe()}, {"FILE_ID.DIZ", name + " made by " + command[0] + "\r\n"}});
    expected.push_back(ReportEntry(UpperCase(name), {name + " made by " + command[0]}));
  };
  const std::vector<std::string> seven_z = {"7zz", "a", "-bd", "ARCH", "NAMES"};
  const std::vector<std::string> cab = {"gcab", "-c", "-z", "ARCH", "NAMES"};
  const std::vector<std::string> iso = {"genisoimage", "-quiet", "-R", "-J", "-o", "ARCH", "."};
  const std::vector<std::string> tar = {"tar", "-cf", "ARCH", "NAMES"};
  const std::vector<std::string> tgz = {"tar", "-czf", "ARCH", "NAMES"};
  described(seven_z, "seven.7z");
  described(cab, "cabinet.cab");
  described(iso, "disc.iso");
  described(tar, "plain.tar");
  described(tgz, "gzip.tgz");
  described({"tar", "-cjf", "ARCH", "NAMES"}, "bzip2.tbz");
  described({"tar", "-cJf", "ARCH", "NAMES"}, "xz.txz");
  described({"tar", "--zstd", "-cf", "ARCH", "NAMES"}, "zstd.tzst");

  // The tarball's top folder; two folders; the root's before a folder's.
  make(tgz, "topdir.tgz", {{"game-1.0/FILE_ID.DIZ", "In the top folder\r\n"}, {"game-1.0/src/main.c", "int main;\n"}});
  expected.push_back(ReportEntry("TOPDIR.TGZ", {"In the top folder"}));
  make(tgz, "twodirs.tgz", {{"a/FILE_ID.DIZ", "In one of two folders\r\n"}, {"b/README", "x\n"}});
  expected.push_back(ReportEntry("TWODIRS.TGZ", {kNotFound}));
  make(tgz, "rootdir.tgz", {{"top/FILE_ID.DIZ", "The folder's\r\n"}, {"FILE_ID.DIZ", "The root's\r\n"}});
  expected.push_back(ReportEntry("ROOTDIR.TGZ", {"The root's"}));
  // DESC.SDI alone, and beside FILE_ID.DIZ, in a ZIP and a 7z.
  const std::vector<std::string> zip = {"zip", "-q", "-X", "ARCH", "NAMES"};
  for (const auto& [command, ext] : {std::pair{zip, std::string("zip")}, std::pair{seven_z, std::string("7z")}}) {
    make(command, "sdi." + ext, {{"README.TXT", "x"}, {"DESC.SDI", "Only DESC.SDI here\r\n"}});
    expected.push_back(ReportEntry(UpperCase("sdi." + ext), {"Only DESC.SDI here"}));
    make(command, "both." + ext, {{"DESC.SDI", "Not this one\r\n"}, {"FILE_ID.DIZ", "FILE_ID.DIZ first\r\n"}});
    expected.push_back(ReportEntry(UpperCase("both." + ext), {"FILE_ID.DIZ first"}));
  }
  // Plain compressed files hold no tar.
  WriteFile(area / "notes", ReadMe());
  for (const char* compressor : {"gzip", "xz"}) {
    testing::RunResult r = testing::Run({compressor, "-kqf", area / "notes"});
    ASSERT_EQ(0, r.exit_code) << compressor << r.err;
  }
  std::filesystem::remove(area / "notes");
  expected.push_back(ReportEntry("NOTES.GZ", {kNotFound}));
  expected.push_back(ReportEntry("NOTES.XZ", {kNotFound}));

  // Damaged and cut: the description's bytes changed or cut off, a
  // stream's check that fails, a stream cut before its end.
  // At is where the damage goes: from the end when negative; 0: where
  // the description lies when it is stored as it is, else the middle.
  auto damaged = [&](const std::vector<std::string>& command, const std::string& name, bool cut, long at = 0) {
    TempDir made;
    const std::string description = LongDescription(name);
    testing::RunResult r = testing::ArchiveTree(command, made / name, {{"FILE_ID.DIZ", description}, {"README.TXT", ReadMe()}});
    ASSERT_EQ(0, r.exit_code) << command[0] << " " << name << ": " << r.err;
    std::string bytes = ReadFile(made / name);
    const std::size_t stored = bytes.find(description.substr(0, 40));
    const std::size_t place = at < 0                        ? bytes.size() - static_cast<std::size_t>(-at)
                              : at > 0                      ? static_cast<std::size_t>(at)
                              : stored != std::string::npos ? stored + description.size() / 2
                                                            : bytes.size() / 2;
    if (cut) bytes.resize(place);
    else bytes[place] = static_cast<char>(bytes[place] ^ 0x41);
    WriteFile(area / name, bytes);
    expected.push_back(ReportEntry(UpperCase(name), {kNotFound}));
  };
  damaged(seven_z, "bad.7z", false, 40);  // the packed stream begins with FILE_ID.DIZ
  damaged(seven_z, "cut.7z", true);
  damaged(cab, "bad.cab", false);
  damaged(cab, "cut.cab", true);
  damaged(iso, "cut.iso", true);
  damaged(tar, "cut.tar", true);
  damaged(tgz, "bad.tgz", false, -8);  // the CRC
  damaged(tgz, "cut.tgz", true, -4);   // into the length
  damaged({"tar", "-cjf", "ARCH", "NAMES"}, "bad.tbz", false);
  damaged({"tar", "-cjf", "ARCH", "NAMES"}, "cut.tbz", true);
  damaged({"tar", "-cJf", "ARCH", "NAMES"}, "bad.txz", false);
  damaged({"tar", "-cJf", "ARCH", "NAMES"}, "cut.txz", true);
  damaged({"tar", "--zstd", "-cf", "ARCH", "NAMES"}, "bad.tzst", false);
  damaged({"tar", "--zstd", "-cf", "ARCH", "NAMES"}, "cut.tzst", true);

  std::sort(expected.begin(), expected.end());
  testing::RunOptions options;
  options.cwd = work.path();
  testing::RunResult r = testing::Run({testing::BinPath("gleano"), area.path() + "/*.*"}, options);
  ASSERT_EQ(0, r.exit_code) << r.out << r.err;
  const std::string report = ReadFile(work / "GLEANO.TXT");
  std::string all;
  for (const std::string& entry : expected) {
    EXPECT_NE(std::string::npos, report.find(entry)) << "missing:\n" << entry << "in:\n" << report;
    all += entry;
  }
  EXPECT_NE(std::string::npos, report.find(all)) << report;
  EXPECT_EQ(std::vector<std::string>{"GLEANO.TXT"}, testing::ListDir(work.path()));
}

}  // namespace
}  // namespace diz
