// Little-endian numbers written into a byte string, for the writers of
// test archives (readers/le.h reads them): Put at a position, Add at the
// end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace diz::readers::testing {

// In place, at at.
inline void Put16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
inline void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
// At the end.
inline void Add16(std::string& b, std::uint32_t v) {
  b.append(2, '\0');
  Put16(b, b.size() - 2, v);
}
inline void Add32(std::string& b, std::uint32_t v) {
  b.append(4, '\0');
  Put32(b, b.size() - 4, v);
}

}  // namespace diz::readers::testing
