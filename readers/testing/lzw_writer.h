// LZW as the readers' LzwDecoder reads it (readers/lzw.h), for the tests:
// a greedy encoder of bytes, and codes put as they are, each at the width
// the decoder will read it at, with the groups of eight codes padded where
// the decoder skips the rest of a group. Only least significant bit first,
// without an end code (ARC's crunch and squash).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "readers/lzw.h"

namespace diz::readers::testing {

class LzwWriter {
 public:
  explicit LzwWriter(const LzwOptions& options)
      : options_(options), width_(options.min_width), next_free_(options.first_code), next_code_(options.first_code) {
    for (int c = 0; c < 256; ++c) strings_[std::string(1, static_cast<char>(c))] = c;
  }

  // Codes bytes as a greedy encoder does; Flush puts the string pending.
  void Encode(std::string_view bytes) {
    for (char c : bytes) {
      std::string longer = pending_ + c;
      if (pending_.empty() || strings_.count(longer) != 0) {
        pending_ = std::move(longer);
        continue;
      }
      Put(strings_.at(pending_));
      if (next_code_ < Limit()) strings_[longer] = next_code_++;
      pending_ = std::string(1, c);
    }
  }
  void Flush() {
    if (!pending_.empty()) Put(strings_.at(pending_));
    pending_.clear();
  }

  // A code as it is, at the width the decoder reads it at.
  void Put(int code) {
    if (width_ < options_.max_width && next_free_ >= (1 << width_) - options_.early) {
      PadGroup();
      ++width_;
    }
    for (int b = 0; b < width_; ++b) Bit((code >> b) & 1);
    ++group_codes_;
    if (decoder_has_prev_ && next_free_ < Limit()) ++next_free_;
    decoder_has_prev_ = true;
  }

  // The code of the longest string in the table that the predicate takes.
  template <typename Predicate>
  std::pair<int, std::string> Longest(Predicate take) const {
    std::pair<int, std::string> best{-1, {}};
    for (const auto& [s, code] : strings_)
      if (s.size() > best.second.size() && take(s)) best = {code, s};
    return best;
  }
  bool Full() const { return next_code_ >= Limit(); }

  std::string Finish() {
    Flush();
    if (count_ != 0) out_.push_back(static_cast<char>(byte_));
    count_ = 0;
    byte_ = 0;
    return out_;
  }

 private:
  int Limit() const { return 1 << options_.max_width; }
  void Bit(int b) {
    byte_ |= b << count_;
    if (++count_ == 8) {
      out_.push_back(static_cast<char>(byte_));
      byte_ = 0;
      count_ = 0;
    }
  }
  void PadGroup() {
    if (options_.code_groups) {
      const int left = static_cast<int>((8 - group_codes_ % 8) % 8) * width_;
      for (int i = 0; i < left; ++i) Bit(0);
    }
    group_codes_ = 0;
  }

  LzwOptions options_;
  std::map<std::string, int> strings_;
  std::string pending_;
  int width_;
  int next_free_;  // the decoder's
  int next_code_;  // the encoder's
  bool decoder_has_prev_ = false;
  std::uint64_t group_codes_ = 0;
  std::string out_;
  int byte_ = 0, count_ = 0;
};

}  // namespace diz::readers::testing
