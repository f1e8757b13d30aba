// LZ77 with prefix codes sent per block, as in LHA's -lh5- (ZOO's method
// 2) and its larger-window kin -lh6- and -lh7-. Each block starts with its
// symbol count and three code tables sent as code lengths: a small
// pre-code, the code of literals and match lengths (510 symbols: bytes,
// then lengths 3 to 256), and the code of the distance's bit count. Bits
// come most significant first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "readers/budget.h"
#include "readers/reader.h"

namespace diz::readers {

struct LzhOptions {
  // log2 of the window: 13 for -lh5-, 15 for -lh6-, 16 for -lh7-. The
  // distance code has window_bits + 1 symbols, its count sent in 4 bits
  // (5 when that many symbols do not fit in 4).
  int window_bits = 13;
};

// Decodes the stream of length bytes at start of source into out (its
// old content dropped) until out holds size bytes, never more. Returns Ok
// when it did, else the failure, out empty. A match reaching back before
// the first byte copies spaces, the window's initial content in LHA. Its
// code tables cost from the budget.
Result DecodeLzh(Source& source, std::uint64_t start, std::uint64_t length, std::size_t size,
                 const LzhOptions& options, WorkBudget& budget, std::string* out);

}  // namespace diz::readers
