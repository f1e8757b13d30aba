// The stand-in opens the archive once: our readers, libarchive and
// liblhasa (after libarchive gave up) all read that one file.
#include "unarchiver/archive_file.h"

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/passthrough_host.h"
#include "tests/support/support.h"
#include "tests/support/test_archives.h"
#include "unarchiver/backends.h"
#include "unarchiver/run.h"

namespace diz::unarc {
namespace {

using diz::testing::Layout;

// Counts the files opened for reading that are not FILE_ID.DIZ.
class CountingOpens : public diz::testing::PassThroughHost {
 public:
  int Open(const std::string& p, OpenMode m, Links l, std::unique_ptr<File>* f) override {
    const int code = real().Open(p, m, l, f);
    if (code == kOk && m == OpenMode::kRead && p.find("FILE_ID") == std::string::npos) opened.push_back(p);
    return code;
  }
  std::vector<std::string> opened;
};

TEST(OpenArchive, OneOpenForEveryReaderInProcess) {
  const std::string kText = "Described\r\n";
  struct Row {
    const char* program;
    Layout layout;
    const char* name;
    const char* dos_name;  // the name the stand-in gets
  } rows[] = {
      {"PKUNZIP.EXE", Layout::kZipStored, "a.zip", "A.ZIP"},  // libarchive
      {"LHA.EXE", Layout::kLhaPm0, "a.lzh", "A.LZH"},         // libarchive, then liblhasa
      {"ZOO.EXE", Layout::kZoo, "a.zoo", "A.ZOO"},            // a reader of our own
  };
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  for (const Row& row : rows) {
    diz::testing::TempDir dir;
    diz::testing::WriteFile(dir / row.name, diz::testing::MakeArchive(row.layout, {{"FILE_ID.DIZ", kText}}));
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    CountingOpens host;
    host.Install();
    // The DOS name: the host's spelling is found.
    const Outcome outcome = RunStandIn(row.program, {"e", dir / row.dos_name, "FILE_ID.DIZ"}, BackendsFor);
    diz::testing::PassThroughHost::Uninstall();
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(outcome.code, Exit::kWritten) << row.program << ": " << outcome.message;
    EXPECT_EQ(diz::testing::ReadFile(dir / "FILE_ID.DIZ"), kText) << row.program;
    EXPECT_EQ(host.opened, std::vector<std::string>{dir / row.name}) << row.program;
  }
}

}  // namespace
}  // namespace diz::unarc
