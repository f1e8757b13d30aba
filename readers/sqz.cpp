#include "readers/sqz.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "readers/bits.h"
#include "readers/budget.h"
#include "readers/crc.h"
#include "readers/huffman.h"
#include "readers/le.h"

namespace diz::readers {
namespace {

constexpr std::uint64_t kArchiveHeader = 8;  // "HLSQZ", version, OS, flags
constexpr int kFirstMemberTag = 19;          // smaller tags are other blocks
constexpr std::size_t kFixedFields = 18;     // member header bytes before the name
constexpr int kPasswordBlock = 2;
constexpr int kCommentBlock = 1;

// The archive's bytes for the walk of its blocks, read in pieces of 4 KiB
// (blocks are small and mostly close together). Each piece read costs from
// the budget: the look past a comment block goes ahead and back again, and
// a chain of tiny comment blocks would otherwise read every piece anew for
// each of them.
class Bytes {
 public:
  Bytes(Source& source, WorkBudget& budget) : source_(source), budget_(budget) {}
  std::uint64_t size() const { return source_.size(); }
  // n bytes at pos; false when they are not all in the archive or cannot
  // be read (read_error()).
  bool Fetch(std::uint64_t pos, std::size_t n, unsigned char* out) {
    if (pos > size() || n > size() - pos) return false;
    if (pos < start_ || pos + n > start_ + piece_.size()) {
      if (!budget_.Spend(std::max<std::size_t>(n, 4096))) return false;
      start_ = pos;
      const bool read = ReadUpTo(source_, pos, std::max<std::size_t>(n, 4096), &piece_);
      if (!read || piece_.size() < n) {
        read_error_ = read_error_ || !read;
        piece_.clear();
        return false;
      }
    }
    std::copy_n(piece_.data() + (pos - start_), n, out);
    return true;
  }
  bool read_error() const { return read_error_; }

 private:
  Source& source_;
  WorkBudget& budget_;
  std::uint64_t start_ = 0;
  std::string piece_;
  bool read_error_ = false;
};

struct Member {
  std::string name;
  std::uint64_t data = 0;  // position of the packed bytes
  std::uint32_t packed = 0, original = 0, crc = 0;
  int method = 0;
};

enum class Kind { kEnd, kOther, kMember, kBad };

struct Block {
  Kind kind = Kind::kBad;
  int tag = 0;
  std::uint64_t next = 0;  // where the following block starts
  Member member;
};

// The block at pos, as far as its own bytes tell. The layout of a comment
// block is not certain: ten bytes of fields (sizes, flags, CRC-32) before
// the packed text, or a size and that many bytes. The first layout after
// which a sound block follows is taken; with shallow set (the look at
// that following block) a comment only has to fit.
Block ParseBlock(Bytes& source, std::uint64_t pos, bool shallow = false) {
  Block block;
  unsigned char head[2 + 255];
  if (!source.Fetch(pos, 1, head)) return block;
  block.tag = head[0];
  if (block.tag == 0) {
    block.kind = Kind::kEnd;
    block.next = pos + 1;
    return block;
  }
  const std::uint64_t size = source.size();
  if (block.tag < kFirstMemberTag) {
    if (!source.Fetch(pos, 3, head)) return block;
    const std::uint64_t sized = pos + 3 + Le16(head + 1);
    if (block.tag == kCommentBlock) {
      std::uint64_t fielded = 0;
      if (source.Fetch(pos, 10, head)) fielded = pos + 10 + Le16(head + 3);
      const bool fielded_fits = fielded != 0 && fielded <= size;
      const bool sized_fits = sized <= size;
      if (shallow) {
        if (!fielded_fits && !sized_fits) return block;
        block.kind = Kind::kOther;
        block.next = fielded_fits ? fielded : sized;
        return block;
      }
      if (fielded_fits && ParseBlock(source, fielded, true).kind != Kind::kBad) {
        block.next = fielded;
      } else if (sized_fits && ParseBlock(source, sized, true).kind != Kind::kBad) {
        block.next = sized;
      } else {
        return block;
      }
      block.kind = Kind::kOther;
      return block;
    }
    if (sized > size) return block;
    block.kind = Kind::kOther;
    block.next = sized;
    return block;
  }
  // A member: tag = header length, then the header's byte sum, then the
  // header (flags, sizes, time, attributes, CRC-32, name), then the data.
  const std::size_t length = static_cast<std::size_t>(block.tag);
  if (!source.Fetch(pos, 2 + length, head)) return block;
  const unsigned char* h = head + 2;
  unsigned sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum += h[i];
  if ((sum & 0xFF) != head[1]) return block;
  Member& m = block.member;
  m.method = h[0] & 0x0F;
  m.packed = Le32(h + 1);
  m.original = Le32(h + 5);
  m.crc = Le32(h + 14);
  m.name.assign(reinterpret_cast<const char*>(h + kFixedFields), length - kFixedFields);
  m.data = pos + 2 + length;
  if (m.packed > size - m.data) return block;
  block.next = m.data + m.packed;
  block.kind = Kind::kMember;
  return block;
}

// The LZ77 decoder of methods 1 to 4: blocks of symbols, each block with
// its own prefix codes (a code for the code lengths, the literal/length
// code, the distance code), over a 32 KiB window that starts as zeros with
// 64 spaces at its end. Methods 1 and 3 take distances as powers of two,
// 2 and 4 from a table; 3 and 4 take lengths from a table, 1 and 2 near
// one to one from the symbol.
class Lz {
 public:
  Lz(Source& source, const Member& member)
      : stream_(source, member.data, member.packed),
        bits_(stream_),
        method_(member.method),
        budget_(std::uint64_t{8} * member.packed) {
    window_.fill(0);
    std::fill(window_.end() - 64, window_.end(), ' ');
  }

  // Appends the first want bytes of the member to out; false (with the
  // reason) when the stream does not decode.
  bool Decode(std::size_t want, std::string* out, const char** why) {
    const bool table_lengths = method_ >= 3;
    const bool table_distances = method_ == 2 || method_ == 4;
    std::uint32_t left = 0;  // symbols left in the block
    std::uint32_t pos = 0;
    while (out->size() < want) {
      if (left == 0) {
        left = Bits(14);
        if (left == 0 || !ReadCodes(left)) return Fail(why, "bad code tables");
      }
      --left;
      const int c = Symbol(literals_, literal_lengths_);
      if (c < 0) return Fail(why, "no such code");
      if (c < 256) {
        Put(static_cast<unsigned char>(c), &pos, out);
      } else {
        std::uint32_t length;
        if (table_lengths) {
          const int k = c - 256;
          if (k >= 32) return Fail(why, "bad length code");
          length = 3 + kLengthBase[k] + Bits(kLengthExtra[k]);
        } else if (c < 448) {
          length = static_cast<std::uint32_t>(c) - 253;
        } else {
          length = static_cast<std::uint32_t>(c - 448) * 2 + Bits(1) + 195;
        }
        const int p = Symbol(distances_, distance_lengths_);
        if (p < 0) return Fail(why, "no such code");
        std::uint32_t distance;
        if (table_distances) {
          distance = kDistanceBase[p] + Bits(kDistanceExtra[p]);
        } else if (p < 2) {
          distance = static_cast<std::uint32_t>(p);
        } else if (p <= 16) {
          distance = (std::uint32_t{1} << (p - 1)) + Bits(p - 1);
        } else {
          return Fail(why, "distance beyond the window");
        }
        if (distance > kWindow) return Fail(why, "distance beyond the window");
        // Byte by byte, so that a copy may overlap what it writes.
        std::uint32_t from = (pos - distance - 1) & kMask;
        const std::size_t n = std::min<std::size_t>(length, want - out->size());
        const std::size_t at = out->size();
        out->resize(at + n);
        char* to = out->data() + at;
        for (std::size_t i = 0; i < n; ++i) {
          const unsigned char byte = window_[from];
          window_[pos] = byte;
          to[i] = static_cast<char>(byte);
          pos = (pos + 1) & kMask;
          from = (from + 1) & kMask;
        }
      }
      if (used_ > budget_ || stream_.read_error()) return Fail(why, "compressed data cut short");
    }
    return true;
  }
  bool read_error() const { return stream_.read_error(); }

 private:
  static constexpr std::uint32_t kWindow = 32768, kMask = kWindow - 1;
  static constexpr int kLiteralSymbols = 511, kLengthCodeSymbols = 19, kDistanceSymbols = 31;
  static constexpr std::array<std::uint16_t, 32> kLengthBase = {0,  1,   2,   3,   4,   5,   6,   7,   8,   10, 12,
                                                                14, 16,  20,  24,  28,  32,  40,  48,  56,  64, 80,
                                                                96, 112, 128, 160, 192, 224, 256, 320, 384, 448};
  static constexpr std::array<std::uint8_t, 32> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                                                3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6};
  static constexpr std::array<std::uint32_t, 31> kDistanceBase = {
      0,   1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,   129,
      193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static constexpr std::array<std::uint8_t, 31> kDistanceExtra = {0, 0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5, 6,
                                                                  6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

  static bool Fail(const char** why, const char* reason) {
    *why = reason;
    return false;
  }

  void Put(unsigned char byte, std::uint32_t* pos, std::string* out) {
    window_[*pos] = byte;
    *pos = (*pos + 1) & kMask;
    out->push_back(static_cast<char>(byte));
  }

  // Bits taken are counted, so that a stream read past its packed size is
  // seen as cut (the bit reader pads with zeros).
  std::uint32_t Bits(int n) {
    used_ += static_cast<std::uint64_t>(n);
    return bits_.Read(n);
  }
  int Symbol(const Huffman& code, const std::vector<std::uint8_t>& lengths) {
    const int s = code.Decode(bits_);
    if (s >= 0) used_ += lengths[static_cast<std::size_t>(s)];
    return s;
  }

  // A block's three codes. Each table is checked against what the block
  // can use it for before it is built: a prefix code made from the counts
  // of the symbols it codes has no more symbols than uses, and a code of
  // longest length L needs at least Fib(L + 2) uses (the least weight of
  // a prefix-code tree that deep). That bounds the work per block by the
  // block's size, so a stream of many tiny blocks cannot make it costly.
  bool ReadCodes(std::uint32_t block_symbols) {
    int pre_single = -1;
    if (!ReadSmallLengths(kLengthCodeSymbols, 5, 3, &pre_single, &length_code_lengths_)) return false;
    if (!ReadLiteralCode(pre_single, block_symbols)) return false;
    int distance_single = -1;
    if (!ReadSmallLengths(kDistanceSymbols, 5, -1, &distance_single, &distance_lengths_)) return false;
    return Build(distance_single, distance_lengths_, block_symbols, &distances_);
  }

  bool Build(int single, const std::vector<std::uint8_t>& lengths, std::uint32_t uses, Huffman* code) {
    if (single >= 0) {
      code->BuildSingle(static_cast<std::uint16_t>(single));
      return true;
    }
    // The table is built over the used symbols only (in ascending order,
    // as canonical codes hand them out), so its cost follows them.
    used_symbols_.clear();
    int longest = 0;
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] == 0) continue;
      used_symbols_.push_back(static_cast<std::uint16_t>(s));
      longest = std::max<int>(longest, lengths[s]);
    }
    const std::uint32_t used = static_cast<std::uint32_t>(used_symbols_.size());
    if (used == 0 || used > std::max<std::uint32_t>(uses, 2)) return false;
    if (longest >= 2) {
      std::uint32_t a = 1, b = 1;  // Fib(1), Fib(2)
      for (int i = 2; i < longest + 2; ++i) b = a + b, a = b - a;
      if (b > uses) return false;
    }
    return code->Build(lengths, longest, used_symbols_);
  }

  // The code-length code and the distance code: a count, then each
  // length in three bits (7 and up: 7 plus the number of 1 bits that
  // follow, ended by a 0); after the length at index zeros_after - 1 a
  // two-bit count of zero lengths. A count of 0 means a single symbol,
  // given next, that takes no bits (set in single).
  bool ReadSmallLengths(int symbols, int count_bits, int zeros_after, int* single, std::vector<std::uint8_t>* lengths) {
    lengths->assign(static_cast<std::size_t>(symbols), 0);
    const int n = static_cast<int>(Bits(count_bits));
    if (n == 0) {
      const std::uint32_t only = Bits(count_bits);
      if (only >= static_cast<std::uint32_t>(symbols)) return false;
      *single = static_cast<int>(only);
      return true;
    }
    if (n > symbols) return false;
    int i = 0;
    while (i < n) {
      const std::uint32_t peek = bits_.Peek(16);
      int length = static_cast<int>(peek >> 13);
      if (length == 7) {
        for (std::uint32_t mask = 1u << 12; (peek & mask) != 0; mask >>= 1) ++length;
      }
      const int taken = length < 7 ? 3 : length - 3;
      bits_.Skip(taken);
      used_ += static_cast<std::uint64_t>(taken);
      if (length > Huffman::kMaxBits) return false;
      (*lengths)[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(length);
      if (i == zeros_after) i += static_cast<int>(Bits(2));  // those lengths stay 0
    }
    return true;
  }

  // The literal/length code: a 9-bit count, then lengths through the
  // code-length code: symbol 0 is one zero length, 1 is 3 to 18 zeros, 2
  // is 20 zeros plus 7-bit values for as long as they are 127, and every
  // other symbol s is the length s - 2.
  bool ReadLiteralCode(int pre_single, std::uint32_t block_symbols) {
    literal_lengths_.assign(kLiteralSymbols, 0);
    const int n = static_cast<int>(Bits(9));
    if (n == 0) {
      const std::uint32_t only = Bits(9);
      if (only >= static_cast<std::uint32_t>(kLiteralSymbols)) return false;
      literals_.BuildSingle(static_cast<std::uint16_t>(only));
      return true;
    }
    // The code-length code codes at most n lengths.
    if (!Build(pre_single, length_code_lengths_, static_cast<std::uint32_t>(n), &length_code_)) return false;
    int i = 0;
    while (i < n) {
      const int s = Symbol(length_code_, length_code_lengths_);
      if (s < 0) return false;
      int zeros;
      if (s == 0) {
        zeros = 1;
      } else if (s == 1) {
        zeros = 3 + static_cast<int>(Bits(4));
      } else if (s == 2) {
        zeros = 20;
        std::uint32_t v;
        do {
          v = Bits(7);
          zeros += static_cast<int>(v);
        } while (v == 127 && zeros <= kLiteralSymbols);
      } else {
        literal_lengths_[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(s - 2);
        continue;
      }
      if (zeros > kLiteralSymbols - i) return false;
      i += zeros;
    }
    return Build(-1, literal_lengths_, block_symbols, &literals_);
  }

  ByteStream stream_;
  MsbBits bits_;
  int method_;
  std::uint64_t budget_;  // bits in the packed data
  std::uint64_t used_ = 0;
  std::array<unsigned char, kWindow> window_;
  Huffman length_code_, literals_, distances_;
  std::vector<std::uint8_t> length_code_lengths_, literal_lengths_, distance_lengths_;
  std::vector<std::uint16_t> used_symbols_;
};

}  // namespace

Result ReadSqz(Source& source, const Request& request) {
  WorkBudget budget(source.size());
  Bytes bytes(source, budget);
  unsigned char head[kArchiveHeader];
  if (!bytes.Fetch(0, sizeof head, head) || std::string_view(reinterpret_cast<char*>(head), 5) != "HLSQZ") {
    return bytes.read_error() ? Unreadable("the archive header") : Damaged("no SQZ header");
  }
  std::vector<Member> members;
  bool password = (head[7] & 0x08) != 0;
  std::uint64_t pos = kArchiveHeader;
  for (;;) {
    Block block = ParseBlock(bytes, pos);
    if (block.kind == Kind::kBad) {
      if (bytes.read_error()) return Unreadable("the block at " + std::to_string(pos));
      if (budget.exhausted()) return Damaged(OverBudget("the block list"));
      return Damaged(pos >= source.size() ? "SQZ block list cut short" : "bad SQZ block header");
    }
    if (block.kind == Kind::kEnd) break;
    if (block.tag == kPasswordBlock) password = true;
    if (block.kind == Kind::kMember) members.push_back(std::move(block.member));
    pos = block.next;
  }

  const std::optional<std::size_t> pick =
      Pick(request.choose, members, [](const Member& m) { return Entry{m.name, true, m.original, true}; });
  if (!pick) return NotFound();
  const Member& m = members[*pick];
  const std::string name = ShownName(m.name);
  if (m.method > 4) return Unsupported("method " + std::to_string(m.method) + " in " + name);
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(m.original, request.cap));
  Result result = Ok();
  if (m.method == 0) {
    if (m.packed != m.original) return Damaged("stored sizes differ in " + name);
    if (!ReadUpTo(source, m.data, want, &result.data) || result.data.size() != want) return Unreadable(name);
  } else {
    Lz lz(source, m);
    const char* why = "";
    if (!lz.Decode(want, &result.data, &why)) {
      return lz.read_error() ? Unreadable(name) : Damaged(std::string(why) + " in " + name);
    }
  }
  if (m.original <= request.cap && Crc32(result.data) != m.crc) {
    return Damaged("checksum mismatch in " + name + (password ? " (password protected)" : ""));
  }
  return result;
}

}  // namespace diz::readers
