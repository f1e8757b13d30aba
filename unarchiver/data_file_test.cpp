// The stand-in's data files: regular files of a plain name, reached
// through no link.
#include "unarchiver/data_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace diz::unarc {
namespace {

TEST(ReadDataFile, ReadsOnlyRegularFilesReachedThroughNoLink) {
  diz::testing::TempDir dir;
  const std::string top = dir / "top/";
  mkdir(top.c_str(), 0755);
  mkdir((top + "sub").c_str(), 0755);
  diz::testing::WriteFile(top + "f", "0123456789");
  diz::testing::WriteFile(top + "sub/f", "0123456789");
  diz::testing::WriteFile(dir / "secret", "secret");
  // The link points at a readable regular file, so only the link itself can make its row come back
  // empty. The call is asserted because a failed one would leave the row passing as a missing
  // file.
  ASSERT_EQ(0, symlink((dir / "secret").c_str(), (top + "link").c_str()));
  mkfifo((top + "fifo").c_str(), 0644);
  struct Row {
    const char* name;
    std::optional<std::string> want;
  } rows[] = {
      {"f", "0123"},           {"sub", std::nullopt},     {"link", std::nullopt},
      {"fifo", std::nullopt},  {"sub/f", std::nullopt},   {"../secret", std::nullopt},
      {"..", std::nullopt},    {"missing", std::nullopt}, {"", std::nullopt},
  };
  // With a cap of 4 the ten bytes of f come back as "0123", so a file longer than the cap is cut,
  // not refused.
  for (const Row& row : rows) EXPECT_EQ(row.want, ReadDataFile(top, row.name, 4)) << row.name;
  EXPECT_EQ("0123456789", ReadDataFile(top, "f", 100)) << "a file shorter than the cap";
}

}  // namespace
}  // namespace diz::unarc
