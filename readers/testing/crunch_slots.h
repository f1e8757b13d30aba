// ARC's old crunch (methods 5 to 7) as its writer made it, for the tests:
// the slot each string gets in the 4096-entry table, and the 12-bit codes
// packed most significant bit first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "readers/lzw.h"

namespace diz::readers::testing {

// The slots the writer hands out: a 12-bit hash of the string's prefix
// (0xFFFF for none) and its last byte; a slot taken already chains on to
// the one 101 further, or the next free one after that.
class CrunchSlots {
 public:
  explicit CrunchSlots(LzwSlotHash hash) : hash_(hash) {}

  int Insert(std::uint32_t prefix, std::uint32_t byte) {
    int s = Hash(prefix, byte);
    if (used_[s]) {
      int last = s;
      while (next_[last] >= 0) last = next_[last];
      s = (last + 101) % 4096;
      while (used_[s]) s = (s + 1) % 4096;
      next_[last] = s;
    }
    used_[s] = true;
    return s;
  }

 private:
  int Hash(std::uint32_t prefix, std::uint32_t byte) const {
    std::uint32_t sum = (prefix + byte) & 0xFFFF;
    if (hash_ == LzwSlotHash::kMultiply) return static_cast<int>((sum * 15073u) & 0xFFF);
    std::uint32_t k = sum | 0x800;
    return static_cast<int>(((k * k) >> 6) & 0xFFF);
  }

  LzwSlotHash hash_;
  std::vector<bool> used_ = std::vector<bool>(4096);
  std::vector<int> next_ = std::vector<int>(4096, -1);
};

// Codes of 12 bits, two in three bytes; an odd last one in two.
inline std::string PackCodes12(const std::vector<int>& codes) {
  std::string out;
  for (std::size_t i = 0; i < codes.size(); i += 2) {
    const int a = codes[i];
    const bool pair = i + 1 < codes.size();
    const int b = pair ? codes[i + 1] : 0;
    out.push_back(static_cast<char>(a >> 4));
    out.push_back(static_cast<char>((a & 0xF) << 4 | b >> 8));
    if (pair) out.push_back(static_cast<char>(b & 0xFF));
  }
  return out;
}

}  // namespace diz::readers::testing
