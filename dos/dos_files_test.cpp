#include "dos/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A link owned by nobody, as a user who can write the directory plants it.
void PlantLink(const std::string& target, const std::string& at, bool own) {
  ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0);
  if (!own) {
    ASSERT_EQ(lchown(at.c_str(), 65534, 65534), 0);
  }
}

TEST(HostFileOf, TrustedLinksLeadToTheirRegularFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link another owner";
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, bool>> links;  // FILES.BBS first: target, owned by us
    int code;
    const char* file;  // the host file the name stands for
  } cases[] = {
      {"a plain file", {}, 0, "FILES.BBS"},
      {"our link to a file", {{"real/LIST", true}}, 0, "real/LIST"},
      {"a link of another owner", {{"real/LIST", false}}, 5, nullptr},
      {"our link to their link", {{"HOP", true}, {"real/LIST", false}}, 5, nullptr},
      {"our link to our link", {{"HOP", true}, {"real/LIST", true}}, 0, "real/LIST"},
      {"dangling", {{"real/GONE", true}}, 5, nullptr},
      {"to a directory", {{"real", true}}, 5, nullptr},
      {"to a device", {{"/dev/null", true}}, 5, nullptr},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    mkdir((dir / "real").c_str(), 0755);
    testing::WriteFile(dir / "real/LIST", "list");
    const char* names[] = {"FILES.BBS", "HOP"};
    if (c.links.empty()) testing::WriteFile(dir / "FILES.BBS", "list");
    for (std::size_t i = 0; i < c.links.size(); ++i) {
      const std::string target = c.links[i].first[0] == '/' ? c.links[i].first : dir / c.links[i].first;
      PlantLink(target, dir / names[i], c.links[i].second);
    }
    std::string file;
    EXPECT_EQ(HostFileOf(dir / "FILES.BBS", LinkRule::kTrusted, &file), c.code) << c.what;
    if (c.file != nullptr) {
      EXPECT_EQ(file, dir / c.file) << c.what;
    }
    int handle = -1;
    EXPECT_EQ(OpenByName(dir / "FILES.BBS", OpenMode::kAppend, LinkRule::kTrusted, &handle), c.code) << c.what;
    if (handle >= 0) TheHost().Close(handle);
    EXPECT_EQ(testing::ReadFile(dir / "real/LIST"), "list") << c.what;
  }
}

TEST(HostFileOf, ANameNeverFollowedLosesItsLink) {
  testing::TempDir dir;
  testing::WriteFile(dir / "outside", "keep", 0444);
  ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "FILES.NEW").c_str()), 0);
  int handle = -1;
  ASSERT_EQ(OpenByName(dir / "FILES.NEW", OpenMode::kCreate, LinkRule::kNever, &handle), 0);
  ASSERT_EQ(TheHost().Write(handle, "copy", 4), 0);
  TheHost().Close(handle);
  EXPECT_EQ(testing::ReadFile(dir / "outside"), "keep");
  EXPECT_EQ(testing::ReadFile(dir / "FILES.NEW"), "copy");
  struct stat st {};
  ASSERT_EQ(lstat((dir / "FILES.NEW").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  // A link to a read-only file is itself no read-only file: it can go.
  ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "FILE_ID.DIZ").c_str()), 0);
  EXPECT_EQ(DeleteByName(dir / "FILE_ID.DIZ"), 0);
  EXPECT_FALSE(testing::Exists(dir / "FILE_ID.DIZ"));
  EXPECT_TRUE(testing::Exists(dir / "outside"));
}

}  // namespace
}  // namespace diz
