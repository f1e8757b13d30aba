// Where the stand-in finds 7-Zip: along the absolute elements of the PATH
// it runs with.
#include "unarchiver/seven_zip.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/passthrough_host.h"
#include "tests/support/support.h"

namespace diz::unarc {
namespace {

// Overrides Environment() alone, so that each row can give the lookup its own PATH while the test
// process keeps its real one.
class EnvironmentHost : public diz::testing::PassThroughHost {
 public:
  explicit EnvironmentHost(std::vector<std::string> environment) : environment_(std::move(environment)) {}
  std::vector<std::string> Environment() override { return environment_; }

 private:
  std::vector<std::string> environment_;
};

TEST(FindSevenZip, AlongTheAbsoluteElementsOfPath) {
  diz::testing::TempDir dir;
  const std::string bin = dir / "bin";
  ::mkdir(bin.c_str(), 0755);
  diz::testing::WriteFile(bin + "/" + kSevenZipName, "#!/bin/sh\n", 0755);
  // With bin as /tmp/x/bin, the first row passes over /nowhere and expects /tmp/x/bin/7zz; the
  // other two expect an empty string.
  const struct {
    std::string path, want;
  } rows[] = {
      {"/nowhere:" + bin, bin + "/" + kSevenZipName},
      {"/nowhere", ""},
      {"", ""},
  };
  for (const auto& row : rows) {
    EnvironmentHost host({"HOME=/", "PATH=" + row.path});
    host.Install();
    const std::string found = FindSevenZip();
    // The host lives for one row only, so it is taken out before it is destroyed.
    diz::testing::PassThroughHost::Uninstall();
    EXPECT_EQ(row.want, found) << row.path;
  }
}

}  // namespace
}  // namespace diz::unarc
