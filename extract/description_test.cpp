#include "extract/description.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "dos/io_status.h"
#include "tests/support/support.h"

namespace diz {
namespace {

std::vector<std::string> Lines(const DescriptionBuffer& b) {
  return std::vector<std::string>(b.DescLines.begin(), b.DescLines.begin() + b.DescCount);
}

std::string Numbered(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

TEST(LoadDescription, TheReadingRules) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string diz;
    V lines;
  } cases[] = {
      {"CR LF lines", "A\r\nB\r\n", V{"A", "B"}},
      {"last line without line end", "A\r\nB", V{"A", "B"}},
      {"bare LF ends a line too", "A\nB\n", V{"A", "B"}},
      {"bare CR ends a line", "A\rB", V{"A", "B"}},
      {"CR CR LF is an empty line between", "A\r\r\nB", V{"A", "", "B"}},
      {"LF CR is two line ends", "A\n\rB", V{"A", "", "B"}},
      {"one empty line is a description", "\r\n", V{""}},
      {"empty file", "", V{}},
      {"begins with Ctrl-Z", "\x1A" "A\r\n", V{}},
      {"nothing after Ctrl-Z is read", "A\r\nB\x1A" "C\r\nD", V{"A", "B"}},
      {"79 columns kept", std::string(100, 'x') + "\r\nY", V{std::string(79, 'x'), "Y"}},
      {"past 255 the rest of the line is skipped", std::string(300, 'x') + "\r\nY",
       V{std::string(79, 'x'), "Y"}},
      {"NUL and tabs pass", std::string("a\0b\tc", 5), V{std::string("a\0b\tc", 5)}},
      {"code page bytes pass", "\xB0\xB1\xB2 \x80\xFF", V{"\xB0\xB1\xB2 \x80\xFF"}},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    testing::WriteFile(dir / "FILE_ID.DIZ", c.diz);
    DescriptionBuffer buffer;
    LoadDescription(dir / "FILE_ID.DIZ", "", &buffer);
    EXPECT_EQ(Lines(buffer), c.lines) << c.what;
  }
}

TEST(LoadDescription, FiftyLinesAtMostAndHighCodesReplaced) {
  testing::TempDir dir;
  testing::WriteFile(dir / "FILE_ID.DIZ", Numbered(60));
  DescriptionBuffer buffer;
  LoadDescription(dir / "FILE_ID.DIZ", "", &buffer);
  ASSERT_EQ(buffer.DescCount, 50);
  EXPECT_EQ(buffer.DescLines[49], "line 50");

  testing::WriteFile(dir / "FILE_ID.DIZ", "\x80" "abc\xFF\r\n\x7F~\r\n");
  LoadDescription(dir / "FILE_ID.DIZ", "?", &buffer);
  EXPECT_EQ(Lines(buffer), (std::vector<std::string>{"?abc?", "\x7F~"}));
  LoadDescription(dir / "FILE_ID.DIZ", "", &buffer);
  EXPECT_EQ(buffer.DescLines[0], "\x80" "abc\xFF");
}

TEST(LoadDescription, LinesAcrossTheBufferBoundary) {
  // Line ends that fall on, just before and just after the 128-byte
  // buffer's edge, CR and LF split between two fills included.
  testing::TempDir dir;
  for (std::size_t k = 120; k <= 136; ++k) {
    std::string first(k, 'x');
    testing::WriteFile(dir / "FILE_ID.DIZ", first + "\r\n" + "next\r\n");
    DescriptionBuffer buffer;
    LoadDescription(dir / "FILE_ID.DIZ", "", &buffer);
    EXPECT_EQ(Lines(buffer), (std::vector<std::string>{std::string(79, 'x'), "next"})) << k;
  }
}

// Runs the test body in a directory of its own: the work file lives in
// the current directory, and tests run side by side.
class InScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
    ASSERT_EQ(chdir(work_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(old_), 0); }

 private:
  testing::TempDir work_;
  char old_[4096];
};

using ExtractDescriptionTest = InScratchDirectory;

TEST_F(ExtractDescriptionTest, FallbackForNoArchiveAndAnOldWorkFileIsDeletedFirst) {
  testing::TempDir area;
  testing::WriteFile(area / "NOTES.DAT", "not an archive");
  testing::WriteFile("FILE_ID.DIZ", "stale description\r\n");
  DescriptionBuffer buffer;
  EXPECT_EQ(ExtractDescription(area.path() + "/", "NOTES.DAT", "NOTES.DAT",
                               ExtractSettings{"Soon to be described", ""}, &buffer),
            Extraction::kFallback);
  EXPECT_EQ(Lines(buffer), std::vector<std::string>{"Soon to be described"});
  EXPECT_FALSE(testing::Exists("FILE_ID.DIZ"));
  EXPECT_EQ(IoStatus, 0);

  ExtractDescription(area.path() + "/", "NOTES.DAT", "NOTES.DAT", ExtractSettings{"", ""}, &buffer);
  EXPECT_EQ(Lines(buffer), std::vector<std::string>{""});
}

}  // namespace
}  // namespace diz
