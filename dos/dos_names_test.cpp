#include "dos/dos_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/passthrough_host.h"
#include "tests/support/scoped_cache.h"
#include "tests/support/support.h"

namespace diz {
namespace {

TEST(ResolveDosName, FindsTheHostFileThatUpperCasesToTheName) {
  testing::TempDir dir;
  for (const char* name : {"game.zip", "Mixed.Zip", "Both.arj", "both.arj", "\x90x.zip", "EXACT.ZIP", "exact.zip",
                           "\xC4\x80" "b.zip", "\xC3\x84\xC3\xA4.Arj"})
    testing::WriteFile(dir / name, "x");
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  testing::WriteFile(dir / "sub/inner.zip", "x");

  struct Case {
    const char* asked;
    const char* found;
  } cases[] = {
      {"GAME.ZIP", "game.zip"},          // lower case: found without a listing
      {"MIXED.ZIP", "Mixed.Zip"},        // any other spelling: found by the listing
      {"BOTH.ARJ", "both.arj"},          // two spellings: the lower-case one
      {"\x90X.ZIP", "\x90x.zip"},        // a national capital with no lower-case twin
      {"EXACT.ZIP", "EXACT.ZIP"},        // the exact name wins
      {"NEW.TXT", "NEW.TXT"},            // nothing matches: the name as given
      {"SUB/INNER.ZIP", "SUB/INNER.ZIP"},  // directories keep their true case
      {"sub/INNER.ZIP", "sub/inner.zip"},
      {"\xC4\x80" "B.ZIP", "\xC4\x80" "b.zip"},        // UTF-8: only the ASCII letters change case
      {"\xC3\x84\xC3\xA4.ARJ", "\xC3\x84\xC3\xA4.Arj"},
      {"\xC3\x84\xC3\xA5.ARJ", "\xC3\x84\xC3\xA5.ARJ"},  // not the code page's a-ring pair
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveDosName(dir / c.asked), dir / c.found) << c.asked;
}

// Counts how often a directory is read.
class CountingHost : public testing::PassThroughHost {
 public:
  int List(const std::string& d, std::vector<std::string>* n) override {
    ++listings;
    return real().List(d, n);
  }
  int listings = 0;
};

TEST(ResolveDosName, TheKeptIndexFollowsEveryChange) {
  testing::TempDir dir;
  CountingHost host;
  host.Install();
  testing::ScopedDirectoryCache cache;
  testing::WriteFile(dir / "Mixed.Zip", "x");
  EXPECT_EQ(ResolveDosName(dir / "MIXED.ZIP"), dir / "Mixed.Zip");

  ASSERT_EQ(std::rename((dir / "Mixed.Zip").c_str(), (dir / "Other.Zip").c_str()), 0);
  EXPECT_EQ(ResolveDosName(dir / "MIXED.ZIP"), dir / "MIXED.ZIP");
  EXPECT_EQ(ResolveDosName(dir / "OTHER.ZIP"), dir / "Other.Zip");

  for (int i = 0; i < 50; ++i) {
    testing::WriteFile(dir / "File_Id.Diz", "x");
    EXPECT_EQ(ResolveDosName(dir / "FILE_ID.DIZ"), dir / "File_Id.Diz");
    ASSERT_EQ(unlink((dir / "File_Id.Diz").c_str()), 0);
    EXPECT_EQ(ResolveDosName(dir / "FILE_ID.DIZ"), dir / "FILE_ID.DIZ");
  }
  ASSERT_EQ(mkdir((dir / "Sub.Zip").c_str(), 0755), 0);  // no file
  EXPECT_EQ(ResolveDosName(dir / "SUB.ZIP"), dir / "SUB.ZIP");
  EXPECT_EQ(host.listings, 1) << "the directory was read again";
  testing::PassThroughHost::Uninstall();
}

// Counts the looks at single names.
class StatCountingHost : public testing::PassThroughHost {
 public:
  int Stat(const std::string& p, FileInfo* i) override {
    ++stats;
    return real().Stat(p, i);
  }
  int stats = 0;
};

// Changes that come between two lookups reach the index in one batch; a
// name the batch removes again need not be looked at, but one that comes
// back after its removal must be.
TEST(ResolveDosName, ABatchOfChangesEndsAsTheDirectoryDoes) {
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> change;
    const char* found;
    int looks;  // names looked at: the one asked for, then what stays of the batch
  } cases[] = {
      {"made and removed", [](const std::string& d) {
         testing::WriteFile(d + "/File_Id.Diz", "x");
         ASSERT_EQ(unlink((d + "/File_Id.Diz").c_str()), 0);
       }, "FILE_ID.DIZ", 1},
      {"made, removed, made again", [](const std::string& d) {
         testing::WriteFile(d + "/File_Id.Diz", "x");
         ASSERT_EQ(unlink((d + "/File_Id.Diz").c_str()), 0);
         testing::WriteFile(d + "/File_Id.Diz", "y");
       }, "File_Id.Diz", 2},
      {"made, removed, made again as a FIFO", [](const std::string& d) {
         testing::WriteFile(d + "/File_Id.Diz", "x");
         ASSERT_EQ(unlink((d + "/File_Id.Diz").c_str()), 0);
         ASSERT_EQ(mkfifo((d + "/File_Id.Diz").c_str(), 0644), 0);
       }, "FILE_ID.DIZ", 2},
      {"made under another name and moved in", [](const std::string& d) {
         testing::WriteFile(d + "/tmp", "x");
         ASSERT_EQ(std::rename((d + "/tmp").c_str(), (d + "/File_Id.Diz").c_str()), 0);
       }, "File_Id.Diz", 2},
      {"moved in and out again", [](const std::string& d) {
         testing::WriteFile(d + "/tmp", "x");
         ASSERT_EQ(std::rename((d + "/tmp").c_str(), (d + "/File_Id.Diz").c_str()), 0);
         ASSERT_EQ(std::rename((d + "/File_Id.Diz").c_str(), (d + "/other").c_str()), 0);
       }, "FILE_ID.DIZ", 2},
      {"made in two spellings: the lower-case one", [](const std::string& d) {
         testing::WriteFile(d + "/File_Id.Diz", "x");
         testing::WriteFile(d + "/file_id.diz", "y");
       }, "file_id.diz", 3},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    StatCountingHost host;
    host.Install();
    testing::ScopedDirectoryCache cache;
    testing::WriteFile(dir / "Seen.Zip", "x");
    EXPECT_EQ(ResolveDosName(dir / "SEEN.ZIP"), dir / "Seen.Zip");  // the index is made
    c.change(dir.path());
    host.stats = 0;
    EXPECT_EQ(ResolveDosName(dir / "FILE_ID.DIZ"), dir / c.found) << c.what;
    EXPECT_EQ(host.stats, c.looks) << c.what;
    testing::PassThroughHost::Uninstall();
  }
}

}  // namespace
}  // namespace diz
