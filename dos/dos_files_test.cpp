#include "dos/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/support.h"

namespace diz {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ReplaceByName, OneRenameOntoTheHostFileWithItsPermissions) {
  struct Case {
    const char* what;
    const char* target_host_name;  // the listing as it stands on disk, or nullptr
    mode_t target_mode;
    int code;
    const char* listing_after;  // host name holding the new text
  } cases[] = {
      {"upper case", "FILES.BBS", 0640, 0, "FILES.BBS"},
      {"lower case on disk", "files.bbs", 0604, 0, "files.bbs"},
      {"missing: the copy takes the name", nullptr, 0, 0, "FILES.BBS"},
      {"read-only: left alone", "FILES.BBS", 0444, 5, nullptr},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    if (c.target_host_name) testing::WriteFile(dir / c.target_host_name, "old", c.target_mode);
    testing::WriteFile(dir / "files.new", "new", 0600);
    EXPECT_EQ(ReplaceByName(dir / "FILES.NEW", dir / "FILES.BBS"), c.code) << c.what;
    if (c.listing_after) {
      EXPECT_EQ(testing::ReadFile(dir / c.listing_after), "new") << c.what;
      EXPECT_FALSE(testing::Exists(dir / "files.new")) << c.what;
      if (c.target_host_name) {
        EXPECT_EQ(ModeOf(dir / c.listing_after), c.target_mode) << c.what;
      }
      EXPECT_EQ(testing::ListDir(dir.path()).size(), 1u) << c.what;
    } else {
      EXPECT_EQ(testing::ReadFile(dir / c.target_host_name), "old") << c.what;
      EXPECT_EQ(testing::ReadFile(dir / "files.new"), "new") << c.what;
    }
  }
}

}  // namespace
}  // namespace diz
