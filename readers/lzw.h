// LZW decoding, shared by the formats that build their string table while
// they read (ARC and PAK crunch and squash, ARC's old crunch, ZOO, DWC).
//
// Three pieces, from the bottom up:
//
// * LzwStrings: the string table. Each code is a prefix code plus one
//   byte; the first byte and the length are kept per code, so a string is
//   written out with one backward walk of its prefixes and no stack.
//   Entries are never overwritten except by a fresh Set after a reset
//   that the decoder tracks (codes at or above its next free code are
//   never referenced), so a walk always ends.
//
// * LzwDecoder: the usual dynamic LZW, with what the formats vary:
//     - bit order (least or most significant bit first),
//     - code width from min_width growing to max_width (9 to 16),
//     - optional clear code (table back to first_code, width back to
//       min_width; the next code is a byte with no new string),
//     - optional end code,
//     - first_code: the first code a new string gets (257 with only a
//       clear code, 258 with clear and end, 256 with neither),
//     - early: the width grows when the next free code reaches
//       2^width - early (0: when it no longer fits; 1: one code early),
//     - code_groups: codes come in groups of eight of one width, and a
//       width change or a clear drops the rest of the group (the input
//       moves on to the next multiple of 8 x width bits counted from
//       where that width began).
//   Once the table holds 2^max_width codes no string is added. A format
//   with extra codes of its own in the stream can call ReadCode and Apply
//   separately and keep its own count (codes_read()).
//   ZOO method 1: {min 9, max 13, LSB first, clear 256, end 257,
//   first 258, early 0, no groups}. ARC crunch (method 8): {9, 12 (from
//   the member's first byte), LSB, clear 256, no end, first 257, early 0,
//   groups}; ARC squash (method 9) the same with max 13.
//
// * LzwSlotDecoder: ARC's old crunch (methods 5 to 7): fixed 12-bit codes
//   MSB first, a 4096-slot table whose slots are picked by hashing (the
//   decoder repeats the writer's slot choice), no clear and no end code.
//
// A decoder appends each code's string to the caller's buffer; the caller
// stops it at the member's size. Each string is at most the table's size,
// so the buffer overshoots its limit by at most that much.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "readers/bits.h"

namespace diz::readers {

class LzwStrings {
 public:
  static constexpr int kNone = -1;

  // Codes 0 .. capacity-1 (at most 65536), all unset.
  explicit LzwStrings(int capacity);
  int capacity() const { return static_cast<int>(length_.size()); }

  // Codes 0..255 as the bytes themselves.
  void SetByteRoots();
  // code is the one-byte string byte.
  void SetRoot(int code, std::uint8_t byte);
  // code is prefix's string followed by byte; prefix must be set.
  void Set(int code, int prefix, std::uint8_t byte);

  bool IsSet(int code) const { return length_[code] != 0; }
  std::size_t Length(int code) const { return length_[code]; }
  std::uint8_t First(int code) const { return first_[code]; }
  // Appends code's string (code must be set).
  void Append(int code, std::string& out) const;

 private:
  std::vector<std::uint32_t> length_;  // 0: unset
  std::vector<std::int32_t> prefix_;
  std::vector<std::uint8_t> byte_, first_;
};

// What one step of a decoder did.
enum class LzwStep {
  kCode,       // a code was taken (its string appended; a clear adds nothing)
  kEnd,        // the end code
  kEndOfData,  // the data ended (inside or before the next code)
  kBadCode,    // a code no string has: the stream is damaged
};

struct LzwOptions {
  int min_width = 9;
  int max_width = 12;
  bool msb_first = false;
  int clear_code = 256;  // -1: none
  int end_code = -1;     // -1: none
  int first_code = 257;
  int early = 0;
  bool code_groups = false;
};

class LzwDecoder {
 public:
  // Reads from bytes, which must outlive the decoder.
  LzwDecoder(ByteStream& bytes, const LzwOptions& options);

  // Takes the next code and appends its string to out.
  LzwStep Next(std::string& out);

  // The two halves of Next. ReadCode gives the next code at the current
  // width (after any width change the table calls for), or -1 when the
  // data ends inside it.
  int ReadCode();
  LzwStep Apply(int code, std::string& out);

  std::uint64_t codes_read() const { return codes_read_; }
  int width() const { return width_; }
  int next_free() const { return next_free_; }

 private:
  std::uint32_t Bits(int n);
  bool Overrun() const { return options_.msb_first ? msb_.overrun() : lsb_.overrun(); }
  void SkipRestOfGroup();

  LzwOptions options_;
  LsbBits lsb_;
  MsbBits msb_;
  LzwStrings strings_;
  int limit_;  // 1 << max_width
  int width_;
  int next_free_;
  int prev_ = LzwStrings::kNone;
  bool cleared_ = false;          // a clear was read: reset width before the next code
  std::uint64_t group_codes_ = 0;  // codes read at the current width
  std::uint64_t codes_read_ = 0;
};

enum class LzwSlotHash {
  kMidSquare,  // ARC methods 5 and 6
  kMultiply,   // ARC method 7
};

class LzwSlotDecoder {
 public:
  static constexpr int kSlots = 4096;

  LzwSlotDecoder(ByteStream& bytes, LzwSlotHash hash);

  LzwStep Next(std::string& out);

 private:
  int Hash(int pred, int byte) const;
  // Adds pred's string + byte in the slot the writer would have chosen.
  void Insert(int pred, std::uint8_t byte);

  MsbBits bits_;
  LzwSlotHash hash_;
  LzwStrings strings_;
  std::vector<std::int16_t> next_;  // collision chain, -1 at its end
  int used_ = 0;
  int prev_ = LzwStrings::kNone;
};

}  // namespace diz::readers
