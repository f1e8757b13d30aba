// gleano over an area holding one archive of every kind the stand-ins
// read: each description comes through the real stand-in and back end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace diz
