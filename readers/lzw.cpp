#include "readers/lzw.h"

#include <algorithm>

namespace diz::readers {

LzwStrings::LzwStrings(int capacity)
    : length_(static_cast<std::size_t>(capacity), 0),
      prefix_(static_cast<std::size_t>(capacity), kNone),
      byte_(static_cast<std::size_t>(capacity), 0),
      first_(static_cast<std::size_t>(capacity), 0) {}

void LzwStrings::SetByteRoots() {
  for (int c = 0; c < 256 && c < capacity(); ++c) SetRoot(c, static_cast<std::uint8_t>(c));
}

void LzwStrings::SetRoot(int code, std::uint8_t byte) {
  length_[code] = 1;
  prefix_[code] = kNone;
  byte_[code] = first_[code] = byte;
}

void LzwStrings::Set(int code, int prefix, std::uint8_t byte) {
  length_[code] = length_[prefix] + 1;
  prefix_[code] = prefix;
  byte_[code] = byte;
  first_[code] = first_[prefix];
}

void LzwStrings::Append(int code, std::string& out) const {
  std::size_t n = length_[code];
  std::size_t at = out.size();
  out.resize(at + n);
  // Each prefix is one byte shorter, so the walk takes exactly n steps.
  for (std::size_t i = n; i-- > 0;) {
    out[at + i] = static_cast<char>(byte_[code]);
    code = prefix_[code];
  }
}

LzwDecoder::LzwDecoder(ByteStream& bytes, const LzwOptions& options)
    : options_(options),
      lsb_(bytes),
      msb_(bytes),
      strings_(1 << std::clamp(options.max_width, 9, 16)),
      limit_(1 << std::clamp(options.max_width, 9, 16)),
      width_(std::clamp(options.min_width, 1, std::clamp(options.max_width, 9, 16))),
      next_free_(options.first_code) {
  options_.max_width = std::clamp(options.max_width, 9, 16);
  options_.min_width = width_;
  strings_.SetByteRoots();
}

std::uint32_t LzwDecoder::Bits(int n) { return options_.msb_first ? msb_.Read(n) : lsb_.Read(n); }

void LzwDecoder::SkipRestOfGroup() {
  if (options_.code_groups) {
    int left = static_cast<int>((8 - group_codes_ % 8) % 8) * width_;
    while (left > 0) {
      int n = std::min(left, 24);
      Bits(n);
      left -= n;
    }
  }
  group_codes_ = 0;
}

int LzwDecoder::ReadCode() {
  if (cleared_) {
    SkipRestOfGroup();
    width_ = options_.min_width;
    cleared_ = false;
  } else if (width_ < options_.max_width && next_free_ >= (1 << width_) - options_.early) {
    SkipRestOfGroup();
    ++width_;
  }
  std::uint32_t code = Bits(width_);
  if (Overrun()) return -1;
  ++group_codes_;
  ++codes_read_;
  return static_cast<int>(code);
}

LzwStep LzwDecoder::Apply(int code, std::string& out) {
  if (code < 0) return LzwStep::kEndOfData;
  if (code == options_.clear_code) {
    next_free_ = options_.first_code;
    prev_ = LzwStrings::kNone;
    cleared_ = true;
    return LzwStep::kCode;
  }
  if (code == options_.end_code) return LzwStep::kEnd;
  if (prev_ == LzwStrings::kNone) {
    // The first code after the start or a clear is a byte.
    if (code > 255) return LzwStep::kBadCode;
    strings_.Append(code, out);
    prev_ = code;
    return LzwStep::kCode;
  }
  bool known = code < next_free_ && (code < 256 || code >= options_.first_code);
  if (!known && !(code == next_free_ && next_free_ < limit_)) return LzwStep::kBadCode;
  if (next_free_ < limit_) {
    // The new string is the previous one plus the first byte of this
    // one; when this code is that very string, its first byte is the
    // previous string's.
    std::uint8_t first = known ? strings_.First(code) : strings_.First(prev_);
    strings_.Set(next_free_, prev_, first);
    ++next_free_;
  }
  strings_.Append(code, out);
  prev_ = code;
  return LzwStep::kCode;
}

LzwStep LzwDecoder::Next(std::string& out) { return Apply(ReadCode(), out); }

LzwSlotDecoder::LzwSlotDecoder(ByteStream& bytes, LzwSlotHash hash)
    : bits_(bytes), hash_(hash), strings_(kSlots), next_(kSlots, -1) {
  for (int c = 0; c < 256; ++c) Insert(LzwStrings::kNone, static_cast<std::uint8_t>(c));
}

int LzwSlotDecoder::Hash(int pred, int byte) const {
  // The writer's arithmetic: 16-bit sums, "no predecessor" as 0xFFFF.
  std::uint32_t sum = (static_cast<std::uint32_t>(pred == LzwStrings::kNone ? 0xFFFF : pred) +
                       static_cast<std::uint32_t>(byte)) & 0xFFFF;
  if (hash_ == LzwSlotHash::kMultiply) return static_cast<int>((sum * 15073u) & 0x0FFF);
  std::uint32_t k = sum | 0x0800;
  return static_cast<int>(((k * k) >> 6) & 0x0FFF);
}

void LzwSlotDecoder::Insert(int pred, std::uint8_t byte) {
  int slot = Hash(pred, byte);
  if (strings_.IsSet(slot)) {
    // To the end of the slot's collision chain, then 101 slots on and
    // from there the first free one (one is free: the table is not full).
    int last = slot;
    while (next_[last] >= 0) last = next_[last];
    int s = (last + 101) % kSlots;
    while (strings_.IsSet(s)) s = (s + 1) % kSlots;
    next_[last] = static_cast<std::int16_t>(s);
    slot = s;
  }
  if (pred == LzwStrings::kNone) {
    strings_.SetRoot(slot, byte);
  } else {
    strings_.Set(slot, pred, byte);
  }
  ++used_;
}

LzwStep LzwSlotDecoder::Next(std::string& out) {
  int code = static_cast<int>(bits_.Read(12));
  if (bits_.overrun()) return LzwStep::kEndOfData;
  if (prev_ == LzwStrings::kNone) {
    if (!strings_.IsSet(code)) return LzwStep::kBadCode;
    strings_.Append(code, out);
    prev_ = code;
    return LzwStep::kCode;
  }
  if (strings_.IsSet(code)) {
    std::uint8_t first = strings_.First(code);
    strings_.Append(code, out);
    if (used_ < kSlots) Insert(prev_, first);
  } else {
    // The string the writer made just before: the previous one and its
    // own first byte, which must have landed in this very slot.
    if (used_ == kSlots) return LzwStep::kBadCode;
    Insert(prev_, strings_.First(prev_));
    if (!strings_.IsSet(code)) return LzwStep::kBadCode;
    strings_.Append(code, out);
  }
  prev_ = code;
  return LzwStep::kCode;
}

}  // namespace diz::readers
