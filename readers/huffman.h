// Prefix codes for the LZ77 decoders: a table built from each symbol's
// code length, and the decoding of one symbol through it. Codes are
// canonical unless the caller gives its own order: shorter codes get the
// smaller values, and codes of one length go to the symbols in the given
// order (by default ascending symbol number).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "readers/bits.h"

namespace diz::readers {

class Huffman {
 public:
  static constexpr int kMaxBits = 16;

  // lengths[s] is the code length of symbol s (0: not used), at most
  // max_bits (up to kMaxBits). order, when not empty, lists the symbols in
  // the order in which codes of one length are handed out. False when the
  // lengths over-subscribe the code space or no symbol is used. A code
  // space left partly free is allowed: those bit patterns fail to decode.
  bool Build(const std::vector<std::uint8_t>& lengths, int max_bits,
             const std::vector<std::uint16_t>& order = {});
  // A code of one symbol that takes no bits.
  void BuildSingle(std::uint16_t symbol);

  // The next symbol, or -1 for a bit pattern that is no code (or a table
  // never built).
  int Decode(MsbBits& bits) const {
    if (single_) return symbol_;
    if (max_bits_ == 0) return -1;
    std::uint32_t slot = table_[bits.Peek(max_bits_)];
    int length = static_cast<int>(slot >> 16);
    if (length == 0) return -1;
    bits.Skip(length);
    return static_cast<int>(slot & 0xFFFF);
  }

 private:
  int max_bits_ = 0;
  bool single_ = false;
  int symbol_ = 0;
  std::vector<std::uint32_t> table_;  // length << 16 | symbol; 0: no code
};

}  // namespace diz::readers
