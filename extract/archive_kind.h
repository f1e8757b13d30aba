// Recognising an archive's format from fixed byte marks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace diz {

using ArchiveKind = std::uint8_t;

enum : ArchiveKind {
  kNotArchive = 0,
  kDwc = 1,
  kZoo = 2,
  kZip = 3,
  kArc = 4,
  kPak = 5,
  kLha = 6,
  kArj = 7,
  kSqz = 8,
  kRar = 9,
  kUc2 = 10,
  kJar = 11,
  kAce = 12,
  // Today's uploads, where every DOS row gives 0: 7z, CAB and ISO 9660 by
  // their signatures; a tar by its header's checksum, or a gzip, bzip2,
  // xz or zstd stream (the stand-in finds out whether a tar is inside).
  kSevenZ = 13,
  kTar = 14,
};
constexpr ArchiveKind kLastKind = kTar;

// The probe looks at the first 512 bytes (the DOS marks lie in the first
// 278, a tar header fills the block), the last two, and the five of the
// ISO 9660 mark at 32769; bytes past the end of the file count as 0.
constexpr std::size_t kProbeHeadSize = 512;
constexpr std::size_t kDosProbeSize = 278;
constexpr std::uint64_t kIsoProbeAt = 32769;
constexpr std::size_t kIsoProbeSize = 5;

struct ProbeBytes {
  std::uint8_t head[kProbeHeadSize] = {};
  std::uint8_t tail[2] = {};
  std::uint8_t iso[kIsoProbeSize] = {};
};

// Reads up to count bytes at offset into `into`; returns how many it got.
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::uint8_t* into, std::size_t count)>;

// The probe bytes of a file of `size` bytes: the last two, the first 512,
// then the five at 32769 when the file reaches there, whatever each read
// gives.
ProbeBytes ReadProbe(std::uint64_t size, const ReadAt& read_at);
// The same over a whole file held in memory.
ProbeBytes ProbeOf(std::string_view file);

// The kind the marks give: the DOS table by its fixed order of tests, then,
// where it gives 0, kinds 13 and 14.
ArchiveKind KindFromProbe(const ProbeBytes& probe);

// Opens path read-only (a read-only archive is still an archive), reads the
// probe bytes, closes it. 0 when the file cannot be opened. IoStatus is 0
// afterwards.
ArchiveKind DetectArchiveKind(const std::string& path);

}  // namespace diz
