#include "unarchiver/rar_crc.h"

#include <zlib.h>

#include <fstream>

namespace diz::unarc {
namespace {

constexpr char kMarker[] = "Rar!\x1a\x07\x00";
constexpr std::size_t kMarkerSize = 7;
constexpr std::size_t kSfxSearch = 1 << 20;  // self-extracting stubs come first

std::uint32_t LittleEndian(const unsigned char* p, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

std::uint32_t Crc32Of(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::optional<std::vector<std::uint32_t>> RarFileCrcs(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string head(kSfxSearch, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  std::size_t start = head.find(std::string(kMarker, kMarkerSize));
  if (start == std::string::npos) return std::nullopt;
  in.clear();
  std::uint64_t pos = start + kMarkerSize;
  std::vector<std::uint32_t> crcs;
  for (;;) {
    unsigned char h[32];
    in.seekg(static_cast<std::streamoff>(pos));
    in.read(reinterpret_cast<char*>(h), 7);
    if (in.gcount() == 0) break;  // the end of the archive
    if (in.gcount() != 7) return std::nullopt;
    const unsigned type = h[2];
    const unsigned flags = LittleEndian(h + 3, 2);
    const unsigned size = LittleEndian(h + 5, 2);
    if (size < 7) return std::nullopt;
    std::uint64_t add = 0;
    if (type == 0x74) {
      if (size < 32) return std::nullopt;
      in.read(reinterpret_cast<char*>(h + 7), 25);
      if (in.gcount() != 25) return std::nullopt;
      add = LittleEndian(h + 7, 4);
      if (flags & 0x100) {  // large file: the high halves follow the fixed part
        unsigned char high[4];
        in.read(reinterpret_cast<char*>(high), 4);
        if (in.gcount() != 4) return std::nullopt;
        add |= static_cast<std::uint64_t>(LittleEndian(high, 4)) << 32;
      }
      crcs.push_back(LittleEndian(h + 16, 4));
    } else if (flags & 0x8000) {
      in.read(reinterpret_cast<char*>(h + 7), 4);
      if (in.gcount() != 4) return std::nullopt;
      add = LittleEndian(h + 7, 4);
    }
    if (type == 0x7b) break;  // end of archive block
    pos += size + add;
  }
  return crcs;
}

}  // namespace diz::unarc
