// The checksums the formats store: CRC-16/ARC (ARC, PAK, ZOO, DWC) and
// CRC-32 (ACE, SQZ, through zlib). Both can be fed in pieces.
#pragma once

#include <cstdint>
#include <string_view>

namespace diz::readers {

// Polynomial 0x8005 reflected, initial value 0, no final XOR.
std::uint16_t Crc16Arc(std::string_view data, std::uint16_t crc = 0);

// The CRC-32 of zip and zlib (initial value and final XOR 0xFFFFFFFF
// folded in: feed it the previous result).
std::uint32_t Crc32(std::string_view data, std::uint32_t crc = 0);

}  // namespace diz::readers
