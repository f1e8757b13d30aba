// The text the LHA fixtures in testdata/ were made from: words, numbers
// and line ends drawn by a fixed linear congruential generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace diz::readers::testing {

inline std::string TestText(std::size_t size) {
  static const char* const kWords[16] = {"the",   "archive", "member", "FILE_ID.DIZ", "description", "board",
                                         "upload", "files",  "area",   "of",          "sysop",       "node",
                                         "door",  "modem",   "baud",   "zip"};
  std::uint64_t x = 12345;
  std::string out;
  while (out.size() < size) {
    x = (x * 1103515245 + 12345) & 0x7FFFFFFF;
    out += kWords[(x >> 16) % 16];
    if ((x >> 8) % 7 == 0) out += std::to_string((x >> 4) % 100000);
    out += (x >> 12) % 11 == 0 ? "\r\n" : " ";
  }
  out.resize(size);
  return out;
}

}  // namespace diz::readers::testing
