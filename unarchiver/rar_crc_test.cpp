// The walk over a RAR archive's headers for the CRCs of its files.
#include "unarchiver/rar_crc.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/support.h"
#include "tests/support/test_archives.h"

namespace diz::unarc {
namespace {

using diz::testing::Layout;
using diz::testing::MakeArchive;

// A file header (without its CRC) with the large-file flag: the high
// halves of the sizes follow the fixed part.
std::string LargeFileHeader(std::uint32_t pack_low, std::uint32_t pack_high) {
  std::string h = std::string("\0\0\x74\x00\x81", 5);
  const std::string name = "A";
  auto put = [&h](std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) h += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  put(32 + 8 + name.size(), 2);
  put(pack_low, 4);
  put(0, 4);           // unpacked size
  put(0, 1);           // host OS
  put(0x12345678, 4);  // file CRC
  put(0, 4);           // time
  put(20, 1);
  put(0x30, 1);
  put(name.size(), 2);
  put(0x20, 4);
  put(pack_high, 4);
  put(0, 4);
  return h + name;
}

TEST(RarCrcTest, FileAndMemoryGiveTheCrcsInOrder) {
  const std::string rar = MakeArchive(Layout::kRar, {{"FILE_ID.DIZ", "Great tool\r\n"}, {"B", "b"}});
  const std::vector<std::uint32_t> want = {Crc32Of("Great tool\r\n"), Crc32Of("b")};
  EXPECT_EQ(want, RarFileCrcsOf(rar));
  diz::testing::TempDir tmp;
  const std::string path = tmp.path() + "/a.rar";
  diz::testing::WriteFile(path, rar);
  std::unique_ptr<diz::File> file;
  ArchiveFile archive = OpenArchive(path, &file);
  ASSERT_NE(archive.file, nullptr);
  ArchiveBlocks blocks(archive);
  EXPECT_EQ(want, RarFileCrcs(blocks));
  // Behind a self-extracting stub too.
  EXPECT_EQ(want, RarFileCrcsOf(std::string(4000, 'M') + rar));
}

// A block whose sizes add up to a whole turn of the position would walk the
// same header for ever.
TEST(RarCrcTest, SizesThatWrapTheWalkAroundAreDamage) {
  const std::string marker("Rar!\x1a\x07\x00", 7);
  const std::uint32_t header_size = 32 + 8 + 1;
  EXPECT_EQ(std::nullopt, RarFileCrcsOf(marker + LargeFileHeader(0u - header_size, 0xffffffffu)));
  EXPECT_EQ(std::nullopt, RarFileCrcsOf(marker + LargeFileHeader(0xffffffffu, 0xffffffffu)));
  // A large file whose data simply ends the archive still counts.
  EXPECT_EQ(std::vector<std::uint32_t>{0x12345678}, RarFileCrcsOf(marker + LargeFileHeader(5, 1)));
}

}  // namespace
}  // namespace diz::unarc
