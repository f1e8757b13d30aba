// A small ACE writer for the tests: blocks with their header CRC, the main
// header, file blocks of stored or packed members, and an LZ77 stream
// with code widths of the caller's choice, sent as ACE sends widths.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/crc.h"

namespace diz::readers::testing::ace {

inline std::string Le16(std::uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
inline std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
inline std::uint32_t AceCrc(std::string_view bytes) { return ~Crc32(bytes); }

inline std::string Block(const std::string& body) {
  return Le16(AceCrc(body) & 0xFFFF) + Le16(static_cast<std::uint32_t>(body.size())) + body;
}

constexpr std::uint16_t kMainSolid = 0x8000, kMainMultiVolume = 0x0800;
constexpr std::uint16_t kIntoNext = 0x2000, kFromPrevious = 0x1000, kEncrypted = 0x4000, kSolid = 0x8000;

inline std::string MainHeader(std::uint16_t flags) {
  std::string body(1, '\0');
  body += Le16(flags) + "**ACE**";
  body += std::string("\x14\x14\x02\x00", 4) + Le32(0x5B898B8A) + std::string(8, '\0');
  return Block(body);
}

struct Fixture {
  std::string name;
  std::string data;    // the original bytes
  std::string packed;  // what is stored; the original bytes when empty and stored
  std::uint8_t method = 0;
  std::uint16_t flags = 0;
  std::uint32_t attributes = 0x20;
  std::optional<std::uint32_t> crc;       // the right one unless given
  std::optional<std::uint32_t> original;  // the size of data unless given
};

inline Fixture Stored(std::string name, std::string data, std::uint16_t flags = 0) {
  Fixture f;
  f.name = std::move(name);
  f.data = std::move(data);
  f.flags = flags;
  return f;
}
inline Fixture Packed(std::string name, std::string data, std::string packed, std::uint8_t method,
                      std::uint16_t flags = 0) {
  Fixture f = Stored(std::move(name), std::move(data), flags);
  f.packed = std::move(packed);
  f.method = method;
  return f;
}
inline Fixture Folder(std::string name) {
  Fixture f = Stored(std::move(name), "");
  f.attributes = 0x10;
  return f;
}

inline std::string FileBlock(const Fixture& f) {
  const std::string& packed = f.method == 0 && f.packed.empty() ? f.data : f.packed;
  std::string body(1, '\1');
  body += Le16(f.flags | 0x0001) + Le32(static_cast<std::uint32_t>(packed.size())) +
          Le32(f.original.value_or(static_cast<std::uint32_t>(f.data.size()))) + Le32(0x5B898B8A) +
          Le32(f.attributes) + Le32(f.crc.value_or(AceCrc(f.data)));
  body += static_cast<char>(f.method);
  body += '\3';
  body += Le16(0x000A) + Le16(0) + Le16(static_cast<std::uint32_t>(f.name.size())) + f.name;
  return Block(body) + packed;
}

inline std::string Archive(std::uint16_t main_flags, const std::vector<Fixture>& members) {
  std::string out = MainHeader(main_flags);
  for (const Fixture& f : members) out += FileBlock(f);
  return out;
}

// An LZ77 stream. Unless the caller sets others, every main symbol is 9
// bits wide and every length symbol 8 bits.
class Lz77Writer {
 public:
  static constexpr std::size_t kMainSymbols = 284, kLengthSymbols = 255;

  Lz77Writer() : main_widths_(kMainSymbols, 9), length_widths_(kLengthSymbols, 8) {}

  // The code widths of every block (0: a symbol not used), up to 11; they
  // must make a prefix code.
  // Blocks that send their tables and no symbol, before the others.
  void EmptyBlocks(std::size_t n) { empty_blocks_ = n; }

  void Widths(std::vector<int> main, std::vector<int> lengths) {
    main.resize(kMainSymbols);
    lengths.resize(kLengthSymbols);
    main_widths_ = std::move(main);
    length_widths_ = std::move(lengths);
  }

  void Literal(std::uint8_t c) { symbols_.push_back({c, 0, 0, 0}); }
  void Literals(std::string_view s) {
    for (char c : s) Literal(static_cast<std::uint8_t>(c));
  }
  // A match dist + 1 back; the length as the decoder counts it.
  void Match(std::uint32_t dist, int length) {
    int b = 0;
    if (dist < 2) {
      b = static_cast<int>(dist);
    } else {
      while ((dist >> b) > 1) ++b;
      ++b;
    }
    const int bias = dist <= 255 ? 2 : dist <= 8191 ? 3 : 4;
    const std::uint32_t extra = b < 2 ? 0 : dist - (1u << (b - 1));
    symbols_.push_back({260 + b, b < 2 ? 0 : b - 1, extra, length - bias});
  }
  // A match at the k-th most recent distance.
  void Repeat(int k, int length) { symbols_.push_back({256 + k, 0, 0, length - (k <= 1 ? 2 : 3)}); }
  // A mode change: the mode and its argument bits (count, value) pairs.
  void Mode(std::vector<std::pair<int, std::uint32_t>> fields) {
    symbols_.push_back({283, 0, 0, -1});
    modes_.emplace(symbols_.size() - 1, std::move(fields));
  }

  // The stream, in blocks of at most block_symbols symbols (up to 32767).
  std::string Finish(std::size_t block_symbols = 32767) {
    const std::vector<Code> main_code = Codes(main_widths_), length_code = Codes(length_widths_);
    for (std::size_t i = 0; i < empty_blocks_; ++i) {
      Tree(main_widths_);
      Tree(length_widths_);
      Put(15, 0);
    }
    for (std::size_t at = 0; at < symbols_.size(); ++at) {
      if (at % block_symbols == 0) {
        Tree(main_widths_);
        Tree(length_widths_);
        Put(15, static_cast<std::uint32_t>(std::min(block_symbols, symbols_.size() - at)));
      }
      const Symbol& s = symbols_[at];
      Put(main_code[static_cast<std::size_t>(s.symbol)]);
      if (s.symbol == 283) {
        for (auto [n, v] : modes_[at]) Put(n, v);
        continue;
      }
      Put(s.extra_bits, s.extra);
      if (s.symbol >= 256) Put(length_code[static_cast<std::size_t>(s.length)]);
    }
    if (symbols_.empty()) {
      Tree(main_widths_);
      Tree(length_widths_);
      Put(15, 0);
    }
    while (count_ != 0) Put(1, 0);
    return out_;
  }

 private:
  struct Symbol {
    int symbol, extra_bits;
    std::uint32_t extra;
    int length;
  };
  struct Code {
    int width = 0;
    std::uint32_t bits = 0;
  };

  // ACE gives the codes of one width in the order its quicksort (widths
  // descending) leaves the symbols in, read from the end.
  static void Sort(std::vector<int>& keys, std::vector<std::uint16_t>& values, int l, int r) {
    int i = l, j = r;
    const int pivot = keys[static_cast<std::size_t>(r)];
    auto swap = [&](int a, int b) {
      std::swap(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]);
      std::swap(values[static_cast<std::size_t>(a)], values[static_cast<std::size_t>(b)]);
    };
    for (;;) {
      while (keys[static_cast<std::size_t>(i)] > pivot) ++i;
      while (keys[static_cast<std::size_t>(j)] < pivot) --j;
      if (i <= j) swap(i++, j--);
      if (i >= j) break;
    }
    if (l < j) {
      if (l < j - 1) {
        Sort(keys, values, l, j);
      } else if (keys[static_cast<std::size_t>(l)] < keys[static_cast<std::size_t>(j)]) {
        swap(l, j);
      }
    }
    if (r > i) {
      if (i < r - 1) {
        Sort(keys, values, i, r);
      } else if (keys[static_cast<std::size_t>(i)] < keys[static_cast<std::size_t>(r)]) {
        swap(i, r);
      }
    }
  }

  // The widths as the decoder sees them: the ones sent, up to the last
  // that is used.
  static std::vector<int> Sent(const std::vector<int>& widths) {
    std::size_t count = widths.size();
    while (count > 1 && widths[count - 1] == 0) --count;
    return std::vector<int>(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(count));
  }

  // The canonical code of each symbol: shorter codes first, codes of one
  // width in the order the decoder's sort gives.
  static std::vector<Code> Codes(const std::vector<int>& all) {
    std::vector<int> keys = Sent(all);
    std::vector<std::uint16_t> values(keys.size());
    for (std::size_t s = 0; s < values.size(); ++s) values[s] = static_cast<std::uint16_t>(s);
    Sort(keys, values, 0, static_cast<int>(keys.size()) - 1);
    std::size_t used = 0;
    while (used < keys.size() && keys[used] != 0) ++used;
    const std::vector<std::uint16_t> order(values.rbegin() + static_cast<std::ptrdiff_t>(values.size() - used),
                                           values.rend());
    std::vector<Code> codes(all.size());
    std::uint32_t next = 0;
    for (int width = 1; width <= 11; ++width) {
      for (std::uint16_t s : order) {
        if (all[s] != width) continue;
        codes[s] = {width, next};
        ++next;
      }
      next <<= 1;
    }
    return codes;
  }

  // The widths as ACE sends them: a count, the base lo that every used
  // width is above, the modulus hi, and for each symbol the change of
  // width - lo (0 for an unused one) from the symbol before, modulo hi,
  // through a code of its own (whose symbol hi is a run of 4 to 19 zero
  // changes).
  void Tree(const std::vector<int>& all) {
    const std::vector<int> widths = Sent(all);
    int lo = 11;
    for (int w : widths)
      if (w != 0) lo = std::min(lo, w - 1);
    int hi = 2;
    for (int w : widths)
      if (w != 0) hi = std::max(hi, w - lo + 1);
    int width_width = 1;
    while ((1 << width_width) < hi + 1) ++width_width;
    const std::vector<int> width_widths(static_cast<std::size_t>(hi + 1), width_width);
    const std::vector<Code> width_code = Codes(width_widths);
    Put(9, static_cast<std::uint32_t>(widths.size() - 1));
    Put(4, static_cast<std::uint32_t>(lo));
    Put(4, static_cast<std::uint32_t>(hi));
    for (int w : width_widths) Put(3, static_cast<std::uint32_t>(w));
    int before = 0;
    std::vector<int> changes;
    for (int w : widths) {
      const int value = w == 0 ? 0 : w - lo;
      changes.push_back((value - before + hi) % hi);
      before = value;
    }
    for (std::size_t i = 0; i < changes.size();) {
      std::size_t run = 0;
      while (i + run < changes.size() && changes[i + run] == 0 && run < 19) ++run;
      if (run >= 4) {
        Put(width_code[static_cast<std::size_t>(hi)]);
        Put(4, static_cast<std::uint32_t>(run - 4));
        i += run;
      } else {
        Put(width_code[static_cast<std::size_t>(changes[i])]);
        ++i;
      }
    }
  }

  void Put(const Code& code) { Put(code.width, code.bits); }
  void Put(int n, std::uint32_t v) {
    for (int b = n - 1; b >= 0; --b) {
      word_ = word_ << 1 | ((v >> b) & 1);
      if (++count_ == 32) {
        out_ += Le32(word_);
        word_ = 0;
        count_ = 0;
      }
    }
  }

  std::vector<int> main_widths_, length_widths_;
  std::size_t empty_blocks_ = 0;
  std::vector<Symbol> symbols_;
  std::map<std::size_t, std::vector<std::pair<int, std::uint32_t>>> modes_;
  std::string out_;
  std::uint32_t word_ = 0;
  int count_ = 0;
};

}  // namespace diz::readers::testing::ace
