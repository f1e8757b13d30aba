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
};
constexpr ArchiveKind kLastKind = kAce;

// The probe looks at the first 278 bytes and the last two; bytes past the
// end of the file count as 0.
constexpr std::size_t kProbeHeadSize = 278;

struct ProbeBytes {
  std::uint8_t head[kProbeHeadSize] = {};
  std::uint8_t tail[2] = {};
};

// Reads up to count bytes at offset into `into`; returns how many it got.
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::uint8_t* into, std::size_t count)>;

// The probe bytes of a file of `size` bytes: the last two, then the first
// 278, whatever each read gives.
ProbeBytes ReadProbe(std::uint64_t size, const ReadAt& read_at);
// The same over a whole file held in memory.
ProbeBytes ProbeOf(std::string_view file);

// The kind the marks give, by the fixed order of tests.
ArchiveKind KindFromProbe(const ProbeBytes& probe);

// Opens path read-only (a read-only archive is still an archive), reads the
// probe bytes, closes it. 0 when the file cannot be opened. IoStatus is 0
// afterwards.
ArchiveKind DetectArchiveKind(const std::string& path);

}  // namespace diz
