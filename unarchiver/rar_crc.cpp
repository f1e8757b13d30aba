#include "unarchiver/rar_crc.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

namespace diz::unarc {
namespace {

constexpr char kMarker[] = "Rar!\x1a\x07\x00";
constexpr std::size_t kMarkerSize = 7;
constexpr std::size_t kSfxSearch = 1 << 20;  // self-extracting stubs come first

// Reads up to size bytes at position into buffer; the count read, 0 at or
// past the end, -1 when the archive cannot be read.
using ReadAt = std::function<std::int64_t(std::uint64_t position, char* buffer, std::size_t size)>;

std::uint32_t LittleEndian(const unsigned char* p, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// head: the first kSfxSearch bytes of the archive (all of it if shorter).
std::optional<std::vector<std::uint32_t>> WalkHeaders(std::string_view head, const ReadAt& read_at) {
  std::size_t start = head.find(std::string_view(kMarker, kMarkerSize));
  if (start == std::string::npos) return std::nullopt;
  auto read = [&read_at](std::uint64_t at, unsigned char* into, std::size_t n) {
    return read_at(at, reinterpret_cast<char*>(into), n) == static_cast<std::int64_t>(n);
  };
  std::uint64_t pos = start + kMarkerSize;
  std::vector<std::uint32_t> crcs;
  for (;;) {
    unsigned char h[32];
    const std::int64_t got = read_at(pos, reinterpret_cast<char*>(h), 7);
    if (got == 0) break;  // the end of the archive
    if (got != 7) return std::nullopt;
    const unsigned type = h[2];
    const unsigned flags = LittleEndian(h + 3, 2);
    const unsigned size = LittleEndian(h + 5, 2);
    if (size < 7) return std::nullopt;
    std::uint64_t add = 0;
    if (type == 0x74) {
      if (size < 32) return std::nullopt;
      if (!read(pos + 7, h + 7, 25)) return std::nullopt;
      add = LittleEndian(h + 7, 4);
      if (flags & 0x100) {  // large file: the high halves follow the fixed part
        unsigned char high[4];
        if (!read(pos + 32, high, 4)) return std::nullopt;
        add |= static_cast<std::uint64_t>(LittleEndian(high, 4)) << 32;
      }
      crcs.push_back(LittleEndian(h + 16, 4));
    } else if (flags & 0x8000) {
      if (!read(pos + 7, h + 7, 4)) return std::nullopt;
      add = LittleEndian(h + 7, 4);
    }
    if (type == 0x7b) break;  // end of archive block
    // Sizes that would carry the position past the largest offset are
    // damage: wrapped around, the walk would meet the same headers for ever.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    if (add > kMax - size || pos > kMax - (size + add)) return std::nullopt;
    pos += size + add;
  }
  return crcs;
}

}  // namespace

std::uint32_t Crc32Of(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::optional<std::vector<std::uint32_t>> RarFileCrcs(ArchiveBlocks& archive) {
  std::string head(kSfxSearch, '\0');
  const std::int64_t got = archive.Copy(0, head.data(), head.size());
  if (got < 0) return std::nullopt;
  head.resize(static_cast<std::size_t>(got));
  return WalkHeaders(head, [&archive](std::uint64_t position, char* buffer, std::size_t size) {
    return archive.Copy(position, buffer, size);
  });
}

std::optional<std::vector<std::uint32_t>> RarFileCrcsOf(std::string_view archive) {
  return WalkHeaders(archive.substr(0, kSfxSearch), [archive](std::uint64_t position, char* buffer,
                                                              std::size_t size) {
    if (position >= archive.size()) return std::int64_t{0};
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, archive.size() - position));
    std::memcpy(buffer, archive.data() + position, n);
    return static_cast<std::int64_t>(n);
  });
}

}  // namespace diz::unarc
