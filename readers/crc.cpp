/*
 * Computes the two checksums, CRC-16/ARC by a table built at compile time and CRC-32 by zlib, each
 * continuing from the value passed in.
 */
#include "readers/crc.h"

#include <array>
#include <cstddef>

#include <zlib.h>

namespace diz::readers {
namespace {

constexpr std::array<std::uint16_t, 256> MakeArcTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    // For i = 0x80 seven shifts bring the bit down to 1 and the eighth gives 0xA001.
    for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xA001 : c >> 1;
    table[i] = static_cast<std::uint16_t>(c);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kArcTable = MakeArcTable();

}  // namespace

std::uint16_t Crc16Arc(std::string_view data, std::uint16_t crc) {
  for (char ch : data) crc = static_cast<std::uint16_t>(crc >> 8 ^ kArcTable[(crc ^ static_cast<std::uint8_t>(ch)) & 0xFF]);
  return crc;
}

std::uint32_t Crc32(std::string_view data, std::uint32_t crc) {
  // zlib takes at most a uInt per call.
  while (!data.empty()) {
    // Pieces of 1 GiB: 3 GiB take three calls, each continuing the last one's crc.
    std::size_t n = data.size() > 0x40000000 ? 0x40000000 : data.size();
    crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(n)));
    data.remove_prefix(n);
  }
  return crc;
}

}  // namespace diz::readers
