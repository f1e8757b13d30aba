// The work of reading today's kinds follows the archive's size: an archive
// of about 1 MiB that decodes to gigabytes before its end (a tar's
// stream) or before its FILE_ID.DIZ (a solid 7z block) is damaged once
// the budget is spent, and no other back end tries it; nothing after the
// chosen member of a 7z is decoded at all; a window above 256 MiB is
// refused before it is allocated.
#include <lzma.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "readers/budget.h"
#include "tests/support/support.h"
#include "unarchiver/archive_file.h"
#include "unarchiver/backends.h"
#include "unarchiver/libarchive_reader.h"
#include "unarchiver/seven_zip_header.h"
#include "unarchiver/testing/todays_bombs.h"

namespace diz::unarc {
namespace {

using diz::testing::TempDir;
using diz::testing::WriteFile;

struct Read {
  ReadResult result;
  double seconds;
};

// The archive's bytes read through every back end of its kind, the CPU
// time that took.
Read ReadBytes(Format format, const std::string& bytes) {
  TempDir dir;
  WriteFile(dir / "archive", bytes);
  std::unique_ptr<diz::File> file;
  const ArchiveFile archive = OpenArchive(dir / "archive", &file);
  EXPECT_NE(archive.file, nullptr);
  const std::clock_t start = std::clock();
  ReadResult r = ReadMember(BackendsFor(format), archive, "FILE_ID.DIZ");
  return {std::move(r), static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC};
}

TEST(TodaysBudget, AnArchiveOfAMebibyteThatDecodesToGigabytesIsDamaged) {
  const struct {
    const char* what;
    Format format;
    std::string (*make)(std::size_t);
  } kBombs[] = {
      {"tar.xz, FILE_ID.DIZ of zeros", Format::kTar, testing::TarXzZerosBomb},
      {"tar.gz, FILE_ID.DIZ of zeros", Format::kTar, testing::TarGzZerosBomb},
      // 7zz would read this one, given ten seconds: it is not asked.
      {"7z, zeros before FILE_ID.DIZ in a solid block", Format::kSevenZ, testing::SevenZipSolidBomb},
  };
  for (const auto& bomb : kBombs) {
    SCOPED_TRACE(bomb.what);
    const std::string bytes = bomb.make(testing::kMiB);
    ASSERT_LE(bytes.size(), testing::kMiB);
    ASSERT_GT(bytes.size(), testing::kMiB / 2);
    const Read read = ReadBytes(bomb.format, bytes);
    EXPECT_EQ(read.result.status, ReadStatus::kFailed);
    EXPECT_EQ(read.result.kind, readers::Failure::kDamaged);
    EXPECT_NE(read.result.reason.find(readers::OverBudget()), std::string::npos) << read.result.reason;
    EXPECT_LT(read.seconds, 5.0);  // the sanitizers' build on a busy machine
  }
}

TEST(TodaysBudget, NothingAfterTheChosenMemberOfASevenZipIsDecoded) {
  // A GiB of zeros after FILE_ID.DIZ in its solid block: decoded, it
  // would spend the budget; cut short, it would fail.
  for (const char* name : {"FILE_ID.DIZ", "game-1.0/FILE_ID.DIZ"}) {
    for (bool tail_cut : {false, true}) {
      SCOPED_TRACE(std::string(name) + (tail_cut ? ", the stream cut after it" : ""));
      const std::string bytes = testing::SevenZipDescriptionFirst(testing::kMiB, name, tail_cut);
      const Read read = ReadBytes(Format::kSevenZ, bytes);
      EXPECT_EQ(read.result.status, ReadStatus::kOk) << read.result.reason;
      EXPECT_EQ(read.result.data, testing::kBombDescription);
      EXPECT_LT(read.seconds, 5.0);
    }
  }
}

// The streams of a tar made by their own programs with the window given:
// 256 MiB is read, more is refused (xz can declare 384 MiB next, zstd
// 512 MiB).
TEST(TodaysBudget, AWindowAbove256MiBIsRefused) {
  for (const char* program : {"tar", "xz", "zstd"})
    ASSERT_TRUE(diz::testing::HaveProgram(program)) << program << " is not installed (make deps)";
  TempDir dir;
  WriteFile(dir / "FILE_ID.DIZ", "windows\r\n");
  diz::testing::RunOptions in_dir;
  in_dir.cwd = dir.path();
  ASSERT_EQ(0, diz::testing::Run({"tar", "-cf", "plain.tar", "FILE_ID.DIZ"}, in_dir).exit_code);
  const struct {
    const char* command;  // from the tar on standard input
    std::uint64_t refused;  // the window refused, or 0: read
  } kStreams[] = {
      {"xz --lzma2=dict=256MiB -c", 0},
      {"xz --lzma2=dict=384MiB -c", std::uint64_t{384} << 20},
      // From standard input zstd does not know the size, and keeps the
      // window it is given.
      {"zstd -q --long=28 -c", 0},
      {"zstd -q --long=29 -c", std::uint64_t{512} << 20},
  };
  for (const auto& stream : kStreams) {
    SCOPED_TRACE(stream.command);
    const diz::testing::RunResult made =
        diz::testing::Run({"/bin/sh", "-c", std::string(stream.command) + " <plain.tar >packed"}, in_dir);
    ASSERT_EQ(0, made.exit_code) << made.err;
    const Read read = ReadBytes(Format::kTar, diz::testing::ReadFile(dir / "packed"));
    if (stream.refused == 0) {
      EXPECT_EQ(read.result.status, ReadStatus::kOk) << read.result.reason;
      EXPECT_EQ(read.result.data, "windows\r\n");
    } else {
      EXPECT_EQ(read.result.status, ReadStatus::kFailed);
      EXPECT_EQ(read.result.kind, readers::Failure::kUnsupported);
      EXPECT_TRUE(read.result.conclusive);
      EXPECT_EQ(read.result.reason, readers::WindowAbove(stream.refused));
    }
  }
}

// Raw LZMA2 of data, with a small dictionary: a folder that declares a
// larger one decodes it all the same.
std::string Lzma2Of(const std::string& data) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 1);
  options.dict_size = 1 << 16;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::vector<std::uint8_t> out(lzma_raw_encoder_memusage(filters) > 0 ? data.size() + 1024 : 0);
  std::size_t used = 0;
  EXPECT_EQ(lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                                   out.data(), &used, out.size()),
            LZMA_OK);
  return std::string(reinterpret_cast<const char*>(out.data()), used);
}

// libarchive allocates what a 7z's coders declare: the stand-in reads
// them first, in a plain header and in one packed by LZMA (whose own
// dictionary counts too), and refuses above 256 MiB.
TEST(TodaysBudget, ASevenZipWhoseCodersDeclareMoreThan256MiBIsRefused) {
  const std::string diz(testing::kBombDescription);
  const std::vector<testing::SevenZipMember> members = {{"FILE_ID.DIZ", diz.size(), true, testing::Crc32Of(diz)}};
  const std::string lzma2 = Lzma2Of(diz);
  auto lzma2_folder = [&](char p) {
    return testing::SevenZipDeflated(lzma2, members, testing::SevenZipCoder("\x21", std::string(1, p)));
  };
  std::string lzma_384m("\x5D\x00\x00\x00\x18", 5);  // lc 3, lp 0, pb 2; 384 MiB
  const struct {
    const char* what;
    std::string archive;
    std::uint64_t refused;  // the window refused, or 0: read
  } kRows[] = {
      {"LZMA2 of 256 MiB", lzma2_folder(32), 0},
      {"LZMA2 of 384 MiB", lzma2_folder(33), std::uint64_t{384} << 20},
      {"LZMA2 of 4 GiB", lzma2_folder(40), 0xFFFFFFFF},
      {"PPMd of 384 MiB", testing::SevenZipDeflated(std::string(64, 'x'), members,
                                                    testing::SevenZipCoder("\x03\x04\x01", "\x06" + lzma_384m.substr(1))),
       std::uint64_t{384} << 20},
      {"LZMA2 of 256 MiB, the header packed", testing::SevenZipPackedHeader(lzma2_folder(32)), 0},
      {"LZMA2 of 384 MiB, the header packed", testing::SevenZipPackedHeader(lzma2_folder(33)), std::uint64_t{384} << 20},
      {"the packed header's own dictionary", testing::SevenZipPackedHeader(lzma2_folder(32), lzma_384m),
       std::uint64_t{384} << 20},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    const Read read = ReadBytes(Format::kSevenZ, row.archive);
    if (row.refused == 0) {
      EXPECT_EQ(read.result.status, ReadStatus::kOk) << read.result.reason;
      EXPECT_EQ(read.result.data, diz);
    } else {
      EXPECT_EQ(read.result.status, ReadStatus::kFailed);
      EXPECT_EQ(read.result.kind, readers::Failure::kUnsupported);
      EXPECT_TRUE(read.result.conclusive);
      EXPECT_EQ(read.result.reason, readers::WindowAbove(row.refused));
    }
  }
}

// The archive with the first count after mark in its header (the count
// 1, as the builders write it) made count.
std::string WithCount(const std::string& archive, std::string_view mark, std::uint64_t count) {
  const std::size_t packed_size = static_cast<std::size_t>(archive[12] & 0xFF) | (archive[13] & 0xFF) << 8 |
                                  (archive[14] & 0xFF) << 16 | static_cast<std::size_t>(archive[15] & 0xFF) << 24;
  std::string header = archive.substr(32 + packed_size);
  const std::size_t at = header.find(std::string(mark) + '\x01');
  EXPECT_NE(at, std::string::npos);
  std::string number;
  testing::SevenZipNumber(number, count);
  header.replace(at + mark.size(), 1, number);
  return testing::SevenZipWrapped(archive.substr(32, packed_size), header);
}

// The archive with its header declared 128 TiB long, which libarchive
// reads as far as the file goes.
std::string LongerHeader(std::string archive) {
  archive.replace(20, 8, std::string("\x21\x00\x00\x00\x57\x75\x00\x00", 8));
  return archive;
}

// libarchive makes room for every folder, packed stream, substream and
// file a 7z's header declares before it reads one: a count that no
// archive of the size holds (here 87 or 100 million, in a few hundred
// bytes) is damaged at once, in a plain header, in a packed one and in
// what says how the header is packed, and nothing is allocated for it.
TEST(TodaysBudget, ASevenZipThatDeclaresMillionsOfItemsIsDamagedAtOnce) {
  const std::string diz(testing::kBombDescription);
  const std::vector<testing::SevenZipMember> members = {{"FILE_ID.DIZ", diz.size(), true, testing::Crc32Of(diz)}};
  const std::string plain = testing::SevenZipDeflated(testing::DeflatedEnd(diz), members);
  const std::string kFiles("\x05"), kFolders("\x0B"), kPackStreams("\x06\x00", 2), kSubStreams("\x0D");
  const struct {
    const char* what;
    std::string archive;
  } kRows[] = {
      {"files", WithCount(plain, kFiles, 100'000'000)},
      {"folders", WithCount(plain, kFolders, 87'490'561)},
      {"packed streams", WithCount(plain, kPackStreams, 100'000'000)},
      {"substreams", WithCount(plain, kSubStreams, 100'000'000)},
      {"files, the header packed", testing::SevenZipPackedHeader(WithCount(plain, kFiles, 100'000'000))},
      {"the packed header's folders", WithCount(testing::SevenZipPackedHeader(plain), kFolders, 87'490'561)},
      {"folders, the header declared longer than the file", LongerHeader(WithCount(plain, kFolders, 87'490'561))},
  };
  ASSERT_EQ(ReadBytes(Format::kSevenZ, WithCount(plain, kFiles, 1)).result.data, diz);
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    const Read read = ReadBytes(Format::kSevenZ, row.archive);
    EXPECT_EQ(read.result.status, ReadStatus::kFailed);
    EXPECT_EQ(read.result.kind, readers::Failure::kDamaged);
    EXPECT_TRUE(read.result.conclusive);
    EXPECT_EQ(read.result.reason, readers::OverBudget("the header"));
  }
}

// The coders of 7zz's own archives, with the header plain and packed.
TEST(TodaysBudget, TheCodersOfArchivesBy7zz) {
  ASSERT_TRUE(diz::testing::HaveProgram("7zz")) << "7zz is not installed (make deps)";
  TempDir dir;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
  for (const char* header : {"-mhc=off", "-mhc=on"}) {
    SCOPED_TRACE(header);
    const std::string archive = dir / (std::string("a") + header + ".7z");
    const diz::testing::RunResult made = diz::testing::ArchiveTree(
        {"7zz", "a", "-bd", "-m0=lzma2:d=64k", header, "ARCH", "NAMES"}, archive, {{"TEXT", text}, {"FILE_ID.DIZ", "x\r\n"}});
    ASSERT_EQ(0, made.exit_code) << made.err;
    const std::string bytes = diz::testing::ReadFile(archive);
    readers::MemorySource source(bytes);
    readers::WorkBudget budget(bytes.size());
    const std::optional<std::uint64_t> window = SevenZipWindow(source, budget);
    ASSERT_TRUE(window.has_value());
    if (std::string(header) == "-mhc=off") {
      EXPECT_EQ(*window, 1u << 16);
    } else {
      EXPECT_GE(*window, 1u << 16);  // the header's own dictionary too
      EXPECT_LE(*window, readers::kMaxWindowBytes);
    }
  }
}

}  // namespace
}  // namespace diz::unarc
