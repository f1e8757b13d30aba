// What the stand-in asks of libarchive has a work budget: a ZIP without
// its central directory, whose first entry states its sizes after its
// data, is decoded to find that entry's end; a bomb of that kind is
// damaged once the budget is spent.
#include "unarchiver/libarchive_work.h"

#include <zlib.h>

#include <ctime>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "readers/testing/le_bytes.h"
#include "tests/support/support.h"
#include "unarchiver/archive_file.h"
#include "unarchiver/libarchive_reader.h"

namespace diz::unarc {
namespace {

using readers::testing::Add16;
using readers::testing::Add32;

// Raw deflate of `mebibytes` MiB of zeros: one flushed piece of a MiB,
// which refers to nothing before it, again and again, then an empty final
// block.
std::string DeflatedZeros(std::size_t mebibytes) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string zeros(1 << 20, '\0'), piece(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(zeros.data());
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = reinterpret_cast<Bytef*>(piece.data());
  z.avail_out = static_cast<uInt>(piece.size());
  EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
  piece.resize(piece.size() - z.avail_out);
  deflateEnd(&z);
  std::string out;
  for (std::size_t i = 0; i < mebibytes; ++i) out += piece;
  return out + std::string("\x03\x00", 2);
}

std::string LocalHeader(const std::string& name, int method, int flags, std::uint32_t crc, std::uint32_t size) {
  std::string h;
  Add32(h, 0x04034B50);
  Add16(h, 20);
  Add16(h, static_cast<std::uint32_t>(flags));
  Add16(h, static_cast<std::uint32_t>(method));
  Add32(h, 0x5A210000);
  Add32(h, crc);
  Add32(h, size);
  Add32(h, size);
  Add16(h, static_cast<std::uint32_t>(name.size()));
  Add16(h, 0);
  return h + name;
}

TEST(LibarchiveWork, AStreamedEntryBeforeTheMemberIsDecodedWithinTheBudget) {
  // Some 1 MiB of archive for 1 GiB of zeros: a budget of 128 MiB.
  const std::string diz = "Described.\r\n";
  std::string zip = LocalHeader("BIG.DAT", 8, 8, 0, 0) + DeflatedZeros(1024);
  Add32(zip, 0x08074B50);  // the data descriptor
  Add32(zip, 0);
  Add32(zip, 0);
  Add32(zip, 0);
  zip += LocalHeader("FILE_ID.DIZ", 0, 0, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(diz.data()), static_cast<uInt>(diz.size()))),
                     static_cast<std::uint32_t>(diz.size())) +
         diz;
  ASSERT_LT(zip.size(), 1100000u);
  diz::testing::TempDir dir;
  diz::testing::WriteFile(dir / "bomb.zip", zip);
  std::unique_ptr<diz::File> file;
  const ArchiveFile archive = OpenArchive(dir / "bomb.zip", &file);
  ASSERT_NE(archive.file, nullptr);
  const std::clock_t start = std::clock();
  const ReadResult r = ReadWithLibarchive(Format::kZip, archive, "FILE_ID.DIZ");
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  EXPECT_EQ(r.status, ReadStatus::kFailed);
  EXPECT_EQ(r.kind, readers::Failure::kDamaged);
  EXPECT_EQ(r.reason, readers::OverBudget("BIG.DAT"));
  EXPECT_LT(seconds, 5.0);  // the sanitizers' build and a busy machine; 0.2 s here
}

}  // namespace
}  // namespace diz::unarc
