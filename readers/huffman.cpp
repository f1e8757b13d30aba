/*
 * Fills a table with one slot per max_bits-bit pattern, so that Decode finds a symbol and its code
 * length with a single peek and then skips only that length.
 */
#include "readers/huffman.h"

namespace diz::readers {

bool Huffman::Build(const std::vector<std::uint8_t>& lengths, int max_bits,
                    const std::vector<std::uint16_t>& order) {
  single_ = false;
  max_bits_ = 0;
  table_.clear();
  if (max_bits < 1 || max_bits > kMaxBits) return false;
  std::vector<std::uint16_t> symbols = order;
  if (symbols.empty()) {
    for (std::size_t s = 0; s < lengths.size(); ++s) symbols.push_back(static_cast<std::uint16_t>(s));
  }
  table_.assign(std::size_t{1} << max_bits, 0);
  std::uint32_t next = 0;  // the next free code, scaled to max_bits
  bool any = false;
  for (int length = 1; length <= max_bits; ++length) {
    const std::uint32_t span = std::uint32_t{1} << (max_bits - length);
    for (std::uint16_t s : symbols) {
      if (s >= lengths.size() || lengths[s] != length) continue;
      if (next + span > table_.size()) return false;  // over-subscribed
      // With max_bits 3, a code of length 1 fills 4 slots, so whatever 2 bits follow it lead to
      // the same entry.
      for (std::uint32_t i = 0; i < span; ++i) table_[next + i] = static_cast<std::uint32_t>(length) << 16 | s;
      next += span;
      any = true;
    }
  }
  for (std::uint8_t length : lengths) {
    if (length > max_bits) return false;
  }
  if (!any) return false;
  // Set last: after a failed Build it is still 0, so Decode returns -1 and never looks into a
  // partly filled table.
  max_bits_ = max_bits;
  return true;
}

void Huffman::BuildSingle(std::uint16_t symbol) {
  single_ = true;
  symbol_ = symbol;
  max_bits_ = 0;
  table_.clear();
}

}  // namespace diz::readers
