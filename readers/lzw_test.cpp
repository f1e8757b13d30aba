#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>

#include "readers/bits.h"
#include "readers/lzw.h"
#include "readers/source.h"
#include "readers/testing/crunch_slots.h"

namespace diz::readers {
namespace {

// A small LZW writer for the options the decoder takes: it keeps the
// decoder's view of the next free code (one behind its own) to pick each
// code's width, pads groups of eight codes, and clears the table when it
// is full if the options have a clear code.
class LzwWriter {
 public:
  explicit LzwWriter(const LzwOptions& o) : o_(o), width_(o.min_width) { Reset(); }

  std::string Encode(const std::string& in) {
    int cur = -1;
    for (unsigned char c : in) {
      if (cur < 0) {
        cur = c;
        continue;
      }
      auto it = dict_.find({cur, c});
      if (it != dict_.end()) {
        cur = it->second;
        continue;
      }
      Emit(cur);
      if (enc_free_ < (1 << o_.max_width)) {
        dict_[{cur, c}] = enc_free_++;
      } else if (o_.clear_code >= 0) {
        Emit(o_.clear_code);
        Reset();
      }
      cur = c;
    }
    if (cur >= 0) Emit(cur);
    if (o_.end_code >= 0) Emit(o_.end_code);
    if (nbits_ % 8 != 0) PutBits(0, 8 - nbits_ % 8);
    return out_;
  }

 private:
  void Reset() {
    dict_.clear();
    enc_free_ = o_.first_code;
    emitted_since_clear_ = 0;
  }
  void Emit(int code) {
    int dfree = o_.first_code + (emitted_since_clear_ > 0 ? emitted_since_clear_ - 1 : 0);
    if (dfree > (1 << o_.max_width)) dfree = 1 << o_.max_width;
    if (after_clear_) {
      Pad();
      width_ = o_.min_width;
      after_clear_ = false;
    } else if (width_ < o_.max_width && dfree >= (1 << width_) - o_.early) {
      Pad();
      ++width_;
    }
    PutBits(static_cast<std::uint32_t>(code), width_);
    ++group_;
    ++emitted_since_clear_;
    if (code == o_.clear_code) after_clear_ = true;
  }
  void Pad() {
    if (o_.code_groups) PutBits(0, static_cast<int>((8 - group_ % 8) % 8) * width_);
    group_ = 0;
  }
  void PutBits(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      int bit = o_.msb_first ? (v >> (n - 1 - i)) & 1 : (v >> i) & 1;
      if (nbits_ % 8 == 0) out_.push_back(0);
      if (bit) out_.back() = static_cast<char>(out_.back() | (o_.msb_first ? 0x80 >> (nbits_ % 8) : 1 << (nbits_ % 8)));
      ++nbits_;
    }
  }

  LzwOptions o_;
  std::map<std::pair<int, int>, int> dict_;
  int width_;
  int enc_free_ = 0, emitted_since_clear_ = 0;
  bool after_clear_ = false;
  int group_ = 0;
  std::string out_;
  std::size_t nbits_ = 0;
};

std::string Decode(const std::string& packed, const LzwOptions& o, LzwStep* last) {
  MemorySource source(packed);
  ByteStream bytes(source, 0, packed.size());
  LzwDecoder decoder(bytes, o);
  std::string out;
  LzwStep step;
  while ((step = decoder.Next(out)) == LzwStep::kCode) {
  }
  *last = step;
  return out;
}

std::string Sample(std::size_t n, unsigned seed) {
  // Text-like bytes with repeats, so strings grow long and the table fills.
  std::mt19937 rng(seed);
  std::string s;
  const char* words[] = {"file", "_id", ".diz", " ", "board ", "area", "\r\n", "aaaaaaaaaaaa"};
  while (s.size() < n) {
    if (rng() % 5 == 0) {
      s.push_back(static_cast<char>(rng() % 256));
    } else {
      s += words[rng() % 8];
    }
  }
  s.resize(n);
  return s;
}

struct Variant {
  const char* name;
  LzwOptions options;
  LzwStep end;
};

TEST(Lzw, RoundTripsEveryVariant) {
  const Variant variants[] = {
      {"lsb clear end (9-13)", {9, 13, false, 256, 257, 258, 0, false}, LzwStep::kEnd},
      {"lsb clear groups (9-12)", {9, 12, false, 256, -1, 257, 0, true}, LzwStep::kEndOfData},
      {"lsb clear groups (9-13)", {9, 13, false, 256, -1, 257, 0, true}, LzwStep::kEndOfData},
      {"msb early, no clear (9-14)", {9, 14, true, -1, -1, 256, 1, false}, LzwStep::kEndOfData},
  };
  for (const Variant& v : variants) {
    for (std::size_t n : {0u, 1u, 2u, 700u, 300000u}) {
      LzwWriter writer(v.options);
      std::string in = Sample(n, static_cast<unsigned>(n));
      LzwStep last;
      EXPECT_EQ(Decode(writer.Encode(in), v.options, &last), in) << v.name << " n=" << n;
      EXPECT_EQ(last, v.end) << v.name << " n=" << n;
    }
  }
}

TEST(Lzw, CodeWithoutStringIsBad) {
  // 9-bit LSB codes: 'A', then 300 (no such string yet).
  LzwOptions o{9, 12, false, 256, -1, 257, 0, false};
  std::uint32_t bits = 'A' | 300u << 9;
  std::string packed{static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16)};
  LzwStep last;
  EXPECT_EQ(Decode(packed, o, &last), "A");
  EXPECT_EQ(last, LzwStep::kBadCode);
}

TEST(Lzw, SlotDecoderTakesTheWritersSlots) {
  // Twelve-bit codes MSB first. The byte 'A' sits in the slot its hash
  // names; a repeat makes the string "AA" in the next slot the writer
  // picks, which the decoder must find as well.
  for (LzwSlotHash hash : {LzwSlotHash::kMidSquare, LzwSlotHash::kMultiply}) {
    // Slots of the 256 roots, with the writer's collision rule.
    testing::CrunchSlots slots(hash);
    std::vector<int> slot_of(256);
    for (int c = 0; c < 256; ++c) slot_of[c] = slots.Insert(0xFFFF, c);
    int a = slot_of['A'];
    int aa = slots.Insert(a, 'A');  // what "A" then "AA" makes
    // Codes: A, AA (not yet made: the KwKwK case), AA again.
    const std::string packed = testing::PackCodes12({a, aa, aa, slot_of['B']});
    MemorySource source(packed);
    ByteStream bytes(source, 0, packed.size());
    LzwSlotDecoder decoder(bytes, hash);
    std::string out;
    while (decoder.Next(out) == LzwStep::kCode) {
    }
    EXPECT_EQ(out, "AAAAAB");
  }
}

}  // namespace
}  // namespace diz::readers
