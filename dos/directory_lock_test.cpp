/*
 * Watches the order in which DirectoryLock asks the host for its locks. LockOrder installs itself
 * for its lifetime, notes each directory and passes the call on, so real locks are taken; the
 * inner blocks release them while it is still installed.
 */
#include "dos/directory_lock.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/passthrough_host.h"
#include "tests/support/support.h"

namespace diz {
namespace {

// Records which directory each lock is taken on, in order.
class LockOrder : public testing::PassThroughHost {
 public:
  LockOrder() { Install(); }
  ~LockOrder() override { Uninstall(); }
  int LockDirectory(const std::string& d, std::unique_ptr<LockedDirectory>* l) override {
    locked.push_back(d);
    return real().LockDirectory(d, l);
  }
  std::vector<std::string> locked;
};

TEST(DirectoryLock, TwoDirectoriesAreLockedInOneOrderWhicheverIsNamedFirst) {
  testing::TempDir root;
  const std::string a = root / "a", b = root / "b";
  ::mkdir(a.c_str(), 0755);
  ::mkdir(b.c_str(), 0755);
  LockOrder host;
  { DirectoryLock both(a, b); }
  { DirectoryLock both(b, a); }
  ASSERT_EQ(host.locked.size(), 4u);
  EXPECT_EQ(host.locked[0], host.locked[2]);
  EXPECT_EQ(host.locked[1], host.locked[3]);
  EXPECT_NE(host.locked[0], host.locked[1]);
}

TEST(DirectoryLock, OneDirectoryUnderTwoNamesIsLockedWithoutWaitingForItself) {
  testing::TempDir root;
  LockOrder host;
  {
    // Both names give one device and inode, so neither sorts first and the argument order stands.
    // A second lock that waited for the first would hang here, not fail.
    DirectoryLock both(root.path(), root.path() + "/.");
    DirectoryLock nested(root.path() + "/");  // as the extraction takes it
  }
  EXPECT_EQ(host.locked.size(), 3u);
}

}  // namespace
}  // namespace diz
