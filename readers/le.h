// Little-endian numbers in an archive's bytes, the low byte first. The
// caller has checked that the bytes are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace diz::readers {

inline std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t Le32(const unsigned char* p) { return Le16(p) | static_cast<std::uint32_t>(Le16(p + 2)) << 16; }
// A number of 1 to 8 bytes.
inline std::uint64_t Le(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The same at position at of b.
inline const unsigned char* BytesAt(std::string_view b, std::size_t at) {
  return reinterpret_cast<const unsigned char*>(b.data()) + at;
}
inline std::uint16_t Le16(std::string_view b, std::size_t at) { return Le16(BytesAt(b, at)); }
inline std::uint32_t Le32(std::string_view b, std::size_t at) { return Le32(BytesAt(b, at)); }
inline std::uint64_t Le(std::string_view b, std::size_t at, int bytes) { return Le(BytesAt(b, at), bytes); }

}  // namespace diz::readers
