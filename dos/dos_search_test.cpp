#include "dos/dos_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/support.h"

namespace diz {
namespace {

TEST(MatchesWildcard, DosPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},      {"*.*", "A.ZIP", true},       {"*.ZIP", "A.ZIP", true},
      {"*.ZIP", "A.ZIPX", false},   {"*.ZIP", "A.B.ZIP", true},   {"?.ZIP", "A.ZIP", true},
      {"?.ZIP", "AB.ZIP", false},   {"?.ZIP", ".ZIP", false},     {"A*", "A", true},
      {"*", "X.Y", true},           {"GAME.ZIP", "GAME.ZIP", true}, {"GAME.ZIP", "GAME.ZI", false},
      {"*A*B", "XAYB", true},       {"*A*B", "XAYBC", false},     {"", "A", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.match) << c.pattern << ' ' << c.name;
}

std::vector<std::string> Found(const std::string& mask, int* first_status = nullptr) {
  DirectorySearch search;
  std::vector<std::string> names;
  int status = search.First(mask);
  if (first_status) *first_status = status;
  for (; status == 0; status = search.Next()) names.push_back(search.name());
  EXPECT_EQ(status, first_status && *first_status == 3 ? 3 : 18);
  return names;
}

TEST(DirectorySearch, RegularFilesOnlyUpperCasedInByteOrder) {
  testing::TempDir dir;
  for (const char* name : {"b.zip", "A.ZIP", "c.Arj", ".hidden.zip", "README"}) testing::WriteFile(dir / name, "x");
  ASSERT_EQ(mkdir((dir / "SUB.ZIP").c_str(), 0755), 0);
  ASSERT_EQ(symlink("b.zip", (dir / "link.zip").c_str()), 0);
  ASSERT_EQ(symlink("gone", (dir / "DANGLING.ZIP").c_str()), 0);
  ASSERT_EQ(symlink("SUB.ZIP", (dir / "DIRLINK.ZIP").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "FIFO.ZIP").c_str(), 0644), 0);

  using V = std::vector<std::string>;
  EXPECT_EQ(Found(dir / "*.*"), (V{"A.ZIP", "B.ZIP", "C.ARJ", "LINK.ZIP", "README"}));
  EXPECT_EQ(Found(dir / "*.zip"), (V{"A.ZIP", "B.ZIP", "LINK.ZIP"}));
  EXPECT_EQ(Found(dir / "?.ZIP"), (V{"A.ZIP", "B.ZIP"}));
  EXPECT_EQ(Found(dir / "B.ZIP"), (V{"B.ZIP"}));  // a plain name finds the lower-case file
  EXPECT_EQ(Found(dir / "C.ARJ"), (V{"C.ARJ"}));  // and one in any other case
  EXPECT_EQ(Found(dir / "LINK.ZIP"), (V{"LINK.ZIP"}));
  EXPECT_EQ(Found(dir / "FIFO.ZIP"), V{});
  EXPECT_EQ(Found(dir / "SUB.ZIP"), V{});
  EXPECT_EQ(Found(dir / ".hidden.zip"), V{});
  EXPECT_EQ(Found(dir / std::string("B.ZIP\0x", 7)), V{});  // a NUL names no file

  int status = 0;
  EXPECT_EQ(Found(dir / "*.LZH", &status), V{});
  EXPECT_EQ(status, 18);
  EXPECT_EQ(Found(dir / "NO/*.*", &status), V{});
  EXPECT_EQ(status, 3);
  EXPECT_EQ(Found(dir / "README/*.*", &status), V{});  // a file is no directory
  EXPECT_EQ(status, 3);
  EXPECT_EQ(Found(dir / "NO/A.ZIP", &status), V{});
  EXPECT_EQ(status, 3);
  EXPECT_EQ(Found(dir / "GONE.ZIP", &status), V{});
  EXPECT_EQ(status, 18);
}

TEST(DirectorySearch, CarriesTheHostSpellingBesideTheDosName) {
  testing::TempDir dir;
  for (const char* name : {"game.zip", "Mixed.Arj", "EXACT.LZH"}) testing::WriteFile(dir / name, "x");
  struct Case {
    std::string mask;
    std::vector<std::string> dos, host;
  } cases[] = {
      {dir / "*.*", {"EXACT.LZH", "GAME.ZIP", "MIXED.ARJ"}, {"EXACT.LZH", "game.zip", "Mixed.Arj"}},
      {dir / "GAME.ZIP", {"GAME.ZIP"}, {"game.zip"}},    // lower case, without a listing
      {dir / "MIXED.ARJ", {"MIXED.ARJ"}, {"Mixed.Arj"}},  // through the index
      {dir / "exact.lzh", {"EXACT.LZH"}, {"EXACT.LZH"}},
  };
  for (const Case& c : cases) {
    DirectorySearch search;
    std::vector<std::string> dos, host;
    for (int status = search.First(c.mask); status == 0; status = search.Next()) {
      dos.push_back(search.name());
      host.push_back(search.host_name());
    }
    EXPECT_EQ(dos, c.dos) << c.mask;
    EXPECT_EQ(host, c.host) << c.mask;
  }
}

}  // namespace
}  // namespace diz
