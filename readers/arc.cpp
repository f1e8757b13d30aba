#include "readers/arc.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "readers/bits.h"
#include "readers/budget.h"
#include "readers/crc.h"
#include "readers/le.h"
#include "readers/lzw.h"

namespace diz::readers {
namespace {

constexpr std::uint8_t kMark = 0x1A;
constexpr int kHeaderBytes = 29;     // 25 for method 1, which has no original size
constexpr int kSparkExtraBytes = 12;  // Acorn members: load and exec address, attributes

struct Member {
  std::string name;
  int method = 0;
  std::uint64_t data = 0;   // where the packed bytes start
  std::uint32_t packed = 0;
  // Equals packed for method 1, whose header carries no size.
  std::uint32_t size = 0;
  std::uint16_t crc = 0;
};

bool KnownMethod(int m) { return (m >= 1 && m <= 11) || (m >= 20 && m <= 22) || m == 30; }

// Where the first header starts: at 0, or after up to 3 bytes of a
// self-extractor's jump; -1 when there is none.
int FirstHeader(const std::string& head) {
  // Offsets 0 to 3 each need the method byte after them, hence the five bytes ReadArc reads.
  for (std::size_t at = 0; at < 4 && at + 1 < head.size(); ++at) {
    if (static_cast<std::uint8_t>(head[at]) != kMark) continue;
    int method = static_cast<std::uint8_t>(head[at + 1]);
    // At offset 0 the mark alone is enough, so an archive holding just an end marker gets through.
    // Further in, a 0x1A may be part of the jump, so the method must be known too.
    if (at == 0 || KnownMethod(method)) return static_cast<int>(at);
  }
  return -1;
}

// The name field: 13 bytes, ended by a NUL (what follows it is garbage).
std::string NameField(const std::string& header) {
  std::string name = header.substr(2, 13);
  std::size_t nul = name.find('\0');
  if (nul != std::string::npos) name.resize(nul);
  return name;
}

// PAK's extended records after the end marker: FE, type, file number
// (1-based), length, data. Type 2 is the folder of a member. Anything
// malformed ends the records: they are not needed to read a member.
void ReadPakPaths(Source& source, std::uint64_t pos, std::vector<Member>& members) {
  const std::uint64_t end = source.size();
  std::string rec;
  // Two bytes are enough for a closing record of type 0; other types need the full eight-byte
  // head.
  for (int guard = 0; guard < 100000 && pos + 2 <= end; ++guard) {
    if (!ReadUpTo(source, pos, 8, &rec) || rec.size() < 2 || static_cast<std::uint8_t>(rec[0]) != 0xFE) return;
    int type = static_cast<std::uint8_t>(rec[1]);
    if (type == 0 || rec.size() < 8) return;
    std::uint16_t file = Le16(rec, 2);
    std::uint32_t length = Le32(rec, 4);
    pos += 8;
    if (length > end - pos) return;
    // File numbers index members from 1, so the order in which ReadArc appended them matters. A
    // record that fails this test is stepped over and does not end the walk.
    if (type == 2 && file >= 1 && file <= members.size() && length > 0 && length <= 4096) {
      std::string path;
      if (!ReadUpTo(source, pos, length, &path)) return;
      while (!path.empty() && path.back() == '\0') path.pop_back();
      std::size_t nul = path.find('\0');
      if (nul != std::string::npos) path.resize(nul);
      if (!path.empty()) {
        if (path.back() != '\\' && path.back() != '/') path.push_back('\\');
        // Path DIR and member A.TXT give DIR\A.TXT. A second record for the same member goes in
        // front of the first.
        members[file - 1].name = path + members[file - 1].name;
      }
    }
    pos += length;
  }
}

// The run-length layer: 90 N repeats the byte before it to N in all; 90 00
// is 0x90 itself, which a later run does not repeat (runs of 0x90 are
// written as 90 00 pairs). A run before any byte repeats zeros. A pair
// 90 01 writes nothing, so the strings an LZW layer hands in cost from the
// budget: a table of long "90 01" strings would otherwise buy work without
// output.
class Rle90 {
 public:
  explicit Rle90(WorkBudget& budget) : budget_(budget) {}
  void Put(std::uint8_t c, std::string& out) {
    if (marked_) {
      marked_ = false;
      if (c == 0) {
        out.push_back(static_cast<char>(0x90));
      } else if (c > 1) {
        out.append(c - 1u, static_cast<char>(last_));
      }
    } else if (c == 0x90) {
      marked_ = true;
    } else {
      out.push_back(static_cast<char>(c));
      last_ = c;
    }
  }
  void PutAll(const std::string& in, std::string& out, std::size_t limit) {
    budget_.Spend(in.size());
    for (std::size_t i = 0; i < in.size() && out.size() < limit; ++i) Put(static_cast<std::uint8_t>(in[i]), out);
  }

 private:
  WorkBudget& budget_;
  std::uint8_t last_ = 0;
  bool marked_ = false;
};

// kOk does not promise complete output: decoders also return it when the input runs dry, and
// Decode notices from the length.
enum class Decoded { kOk, kBad };

// Stored, packed (whose run-length pairs cost what the packed bytes do).
Decoded Bytes(ByteStream& in, std::string& out, std::size_t limit, bool rle, WorkBudget& budget) {
  Rle90 runs(budget);
  while (out.size() < limit && !in.at_end()) {
    std::uint8_t c = in.Byte();
    if (rle) {
      runs.Put(c, out);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return Decoded::kOk;
}

// Squeezed: a table of node pairs (a negative child is a leaf, ~child its
// symbol, 256 the end), bits LSB first, then the run-length layer.
Decoded Squeezed(ByteStream& in, std::string& out, std::size_t limit, WorkBudget& budget) {
  int count = in.Le16();
  if (in.overrun()) return Decoded::kBad;
  if (count == 0) return Decoded::kOk;
  if (count > 256) return Decoded::kBad;
  std::vector<std::array<std::int16_t, 2>> nodes(static_cast<std::size_t>(count));
  for (auto& n : nodes) {
    n[0] = static_cast<std::int16_t>(in.Le16());
    n[1] = static_cast<std::int16_t>(in.Le16());
  }
  if (in.overrun()) return Decoded::kBad;
  LsbBits bits(in);
  Rle90 runs(budget);
  while (out.size() < limit) {
    int node = 0;
    int symbol = -1;
    // A path longer than the table has nodes runs in a circle.
    for (int depth = 0; depth <= count; ++depth) {
      int child = nodes[static_cast<std::size_t>(node)][bits.Read(1)];
      if (child < 0) {
        symbol = ~child;
        break;
      }
      if (child >= count) return Decoded::kBad;
      node = child;
    }
    if (bits.overrun()) return Decoded::kOk;  // the data ended: the size check tells
    if (symbol < 0 || symbol > 256) return Decoded::kBad;
    if (symbol == 256) return Decoded::kOk;
    runs.Put(static_cast<std::uint8_t>(symbol), out);
  }
  return Decoded::kOk;
}

// Any of the LZW decoders, with or without the run-length layer. With it,
// each string walked costs from the budget as well as its bytes do in the
// run-length layer.
template <typename Decoder>
Decoded Lzw(Decoder& decoder, std::string& out, std::size_t limit, bool rle, WorkBudget& budget) {
  Rle90 runs(budget);
  std::string chunk;
  while (out.size() < limit && !budget.exhausted()) {
    chunk.clear();
    LzwStep step = decoder.Next(rle ? chunk : out);
    if (rle) {
      budget.Spend(chunk.size());
      runs.PutAll(chunk, out, limit);
    }
    if (step == LzwStep::kBadCode) return Decoded::kBad;
    if (step != LzwStep::kCode) break;
  }
  return Decoded::kOk;
}

// PAK's crushed: LZW of up to 13-bit codes, LSB first, that starts with
// codes of one bit and a flag per code (a byte of 8 bits or a string),
// drops the flag once most recent codes are strings, and when the table
// is full reuses the entry least recently used.
class Crushed {
 public:
  Crushed(ByteStream& in, WorkBudget& budget) : bits_(in), budget_(budget) {
    for (int c = 0; c < kSize; ++c) {
      parent_[c] = -1;
      byte_[c] = static_cast<std::uint8_t>(c);
    }
    for (int c = 0; c <= kEnd; ++c) use_[c] = 4;
  }

  // Each code walks its string twice (marking it used, then writing it),
  // and the run-length layer takes it: three units a byte.
  Decoded Run(std::string& out, std::size_t limit) {
    Rle90 runs(budget_);
    std::string chunk;
    while (out.size() < limit && !budget_.exhausted()) {
      int code;
      if (literal_) {
        code = bits_.Read(1) ? static_cast<int>(bits_.Read(width_)) + 256 : static_cast<int>(bits_.Read(8));
      } else {
        code = static_cast<int>(bits_.Read(width_));
        if (code < 256) code ^= 0xFF;
      }
      if (bits_.overrun()) return Decoded::kOk;
      if (code == kEnd) return Decoded::kOk;
      if (code > size_) return Decoded::kBad;
      bool fresh = code == size_;  // the string about to be made
      if (fresh && prev_ < 0) return Decoded::kBad;
      if (!MarkUsed(fresh ? prev_ : code)) return Decoded::kBad;

      if (ring_[ring_pos_]) --strings_;
      ring_[ring_pos_] = code >= 256;
      if (ring_[ring_pos_]) ++strings_;
      ring_pos_ = (ring_pos_ + 1) % kRing;
      bool literal = strings_ < kRingLiteral;
      if (literal != literal_) {
        literal_ = literal;
        thresh_ = Thresh();
      }

      chunk.clear();
      if (!Append(fresh ? prev_ : code, chunk)) return Decoded::kBad;
      if (fresh) chunk.push_back(chunk[0]);
      budget_.Spend(2 * chunk.size());
      runs.PutAll(chunk, out, limit);

      if (prev_ >= 0) Add(prev_, static_cast<std::uint8_t>(chunk[0]));
      prev_ = code;
      if (size_ - 257 >= thresh_ && width_ < 13) {
        ++width_;
        thresh_ = Thresh();
      }
    }
    return Decoded::kOk;
  }

 private:
  static constexpr int kSize = 8192, kEnd = 256, kRing = 500, kRingLiteral = 375;

  int Thresh() const { return (1 << width_) - (literal_ ? 0 : 256); }

  // Refreshes the string and its prefixes too, because reusing a prefix's slot would change the
  // strings built on it.
  bool MarkUsed(int code) {
    for (int steps = 0; code >= 0; code = parent_[code]) {
      if (++steps > kSize) return false;
      use_[code] = 4;
    }
    return true;
  }

  // The chain runs from last byte to first, so the added part is reversed; earlier contents of out
  // stay put.
  bool Append(int code, std::string& out) {
    std::size_t at = out.size();
    for (int steps = 0; code >= 0; code = parent_[code]) {
      if (++steps > kSize) return false;  // reused entries made a loop
      out.push_back(static_cast<char>(byte_[code]));
    }
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(at), out.end());
    return true;
  }

  void Add(int parent, std::uint8_t byte) {
    int slot;
    if (size_ < kSize) {
      slot = size_++;
    } else {
      // Sweeps on from the last stop, lowering each count it passes, until one is 0 or the circle
      // closes. Counts 4, 2, 1 become 3, 1, 0 and the third slot is taken. Slots 0 to 256 lie
      // outside the sweep, so single bytes are not replaced.
      int best = -1, best_use = 256;
      int s = reuse_;
      do {
        s = s + 1 == kSize ? 257 : s + 1;
        if (use_[s] < best_use) {
          best = s;
          best_use = use_[s];
        }
        if (use_[s] > 0) --use_[s];
      } while (use_[s] != 0 && s != reuse_);
      reuse_ = s;
      slot = best;
    }
    parent_[slot] = static_cast<std::int16_t>(parent);
    byte_[slot] = byte;
    // Below the 4 of a string in use, so an entry that no code picks up goes sooner.
    use_[slot] = 2;
  }

  LsbBits bits_;
  WorkBudget& budget_;
  std::array<std::int16_t, kSize> parent_;
  std::array<std::uint8_t, kSize> byte_;
  std::array<std::uint8_t, kSize> use_{};
  std::array<bool, kRing> ring_{};
  int ring_pos_ = 0, strings_ = 0;
  int size_ = 257, width_ = 1, thresh_ = 2, reuse_ = 257;
  bool literal_ = true;
  int prev_ = -1;
};

// PAK's distilled: a literal/length tree sent as node pairs, a fixed code
// for the high distance bits, and low bits by how much is out so far; an
// 8 KiB window that starts as spaces.
class Distilled {
 public:
  explicit Distilled(ByteStream& in) : bits_(in) {
    static constexpr const char* kCodes[64] = {
        "000",      "0100",     "0010",     "0011",     "10000",    "01100",    "01010",    "01110",
        "10001",    "01101",    "01011",    "01111",    "101000",   "100100",   "101100",   "101010",
        "100110",   "101110",   "101001",   "100101",   "101101",   "101011",   "100111",   "101111",
        "1100000",  "1110000",  "1101000",  "1100100",  "1110100",  "1101100",  "1100010",  "1110010",
        "1101010",  "1100110",  "1110110",  "1101110",  "1100001",  "1110001",  "1101001",  "1100101",
        "1110101",  "1101101",  "1100011",  "1110011",  "1101011",  "1100111",  "1110111",  "1101111",
        "11110000", "11111000", "11110100", "11111100", "11110010", "11111010", "11110110", "11111110",
        "11110001", "11111001", "11110101", "11111101", "11110011", "11111011", "11110111", "11111111"};
    // Indexed by length as well as value, because leading zeros count: 0100 sits at high_[4][4]
    // and gives 1. A -1 means no such code.
    for (auto& row : high_) row.fill(-1);
    for (int s = 0; s < 64; ++s) {
      int value = 0, length = 0;
      for (const char* p = kCodes[s]; *p; ++p, ++length) value = value << 1 | (*p - '0');
      high_[static_cast<std::size_t>(length)][static_cast<std::size_t>(value)] = static_cast<std::int8_t>(s);
    }
  }

  Decoded Run(std::string& out, std::size_t limit) {
    int n = static_cast<int>(bits_.Read(16));
    int w = static_cast<int>(bits_.Read(8));
    // 315 symbols need at most 314 pairs, hence 628 values.
    if (bits_.overrun() || n < 2 || n > 628 || n % 2 != 0 || w < 1 || w > 16) return Decoded::kBad;
    std::vector<int> node(static_cast<std::size_t>(n));
    for (int& v : node) v = static_cast<int>(bits_.Read(w));
    if (bits_.overrun()) return Decoded::kBad;
    while (out.size() < limit) {
      int symbol = -1;
      // The root is the last pair. A value of n or more is a leaf, n plus its symbol; a smaller
      // one is the index where the next pair starts.
      int i = n - 2;
      for (int depth = 0; depth <= n / 2; ++depth) {
        int v = node[static_cast<std::size_t>(i) + bits_.Read(1)];
        if (v >= n) {
          symbol = v - n;
          break;
        }
        if (v > n - 2) return Decoded::kBad;
        i = v;
      }
      if (bits_.overrun()) return Decoded::kOk;
      if (symbol < 0 || symbol > 314) return Decoded::kBad;
      if (symbol == 256) return Decoded::kOk;
      if (symbol < 256) {
        out.push_back(static_cast<char>(symbol));
        continue;
      }
      // Symbols 257 to 314 mean lengths 3 to 60.
      int length = symbol - 254;
      int high = -1, value = 0;
      for (int bits = 1; bits <= 8 && high < 0; ++bits) {
        value = value << 1 | static_cast<int>(bits_.Read(1));
        high = high_[static_cast<std::size_t>(bits)][static_cast<std::size_t>(value)];
      }
      if (high < 0) return Decoded::kBad;
      std::size_t pos = out.size();
      // With extra low bits a copy reaches back 64 << extra bytes. Each step comes 60 bytes, the
      // longest copy, before that reach runs out: 64 - 60 = 4, 128 - 60 = 68. At position 100
      // extra is 2, so high 2 and low bits 3 give (2 << 2 | 3) + 1 = 12.
      int extra = pos >= 4036 ? 7 : pos >= 1988 ? 6 : pos >= 964 ? 5 : pos >= 452 ? 4 : pos >= 196 ? 3 : pos >= 68 ? 2 : pos >= 4 ? 1 : 0;
      std::size_t distance = ((static_cast<std::size_t>(high) << extra) | bits_.Read(extra)) + 1;
      if (bits_.overrun()) return Decoded::kOk;
      // Goes byte by byte because a copy may overlap its source: distance 1 repeats the last byte.
      for (int k = 0; k < length && out.size() < limit; ++k) {
        std::size_t at = out.size();
        out.push_back(at >= distance ? out[at - distance] : ' ');
      }
    }
    return Decoded::kOk;
  }

 private:
  LsbBits bits_;
  std::array<std::array<std::int8_t, 256>, 9> high_;
};

Result Decode(Source& source, const Member& m, bool trimmed, std::size_t cap, WorkBudget& budget) {
  const std::string name = ShownName(m.name);
  const std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(m.size, cap));
  ByteStream in(source, m.data, m.packed);
  std::string out;
  Decoded how = Decoded::kOk;
  switch (m.method) {
    case 1:
    case 2:
      how = Bytes(in, out, limit, false, budget);
      break;
    case 3:
      how = Bytes(in, out, limit, true, budget);
      break;
    case 4:
      how = Squeezed(in, out, limit, budget);
      break;
    case 5:
    case 6:
    case 7: {
      LzwSlotDecoder lzw(in, m.method == 7 ? LzwSlotHash::kMultiply : LzwSlotHash::kMidSquare);
      how = Lzw(lzw, out, limit, m.method != 5, budget);
      break;
    }
    case 8:
    case 9: {
      LzwOptions o;
      o.max_width = 13;
      o.code_groups = true;
      if (m.method == 8) {
        int width = in.Byte();
        if (in.overrun() || width < 9 || width > 13) {
          how = Decoded::kBad;
          break;
        }
        o.max_width = width;
      }
      LzwDecoder lzw(in, o);
      how = Lzw(lzw, out, limit, m.method == 8, budget);
      break;
    }
    case 10: {
      if (trimmed) return Unsupported("method 10 (trimmed) in " + name);
      Crushed crushed(in, budget);
      how = crushed.Run(out, limit);
      break;
    }
    case 11: {
      Distilled distilled(in);
      how = distilled.Run(out, limit);
      break;
    }
    default:
      return Unsupported("method " + std::to_string(m.method) + " in " + name);
  }
  if (in.read_error()) return Unreadable(name);
  if (budget.exhausted()) return Damaged(OverBudget(name));
  if (how == Decoded::kBad) return Damaged("bad data in " + name + " (damaged or encrypted)");
  if (out.size() < limit) return Damaged(name + " ends early (damaged or encrypted)");
  out.resize(limit);
  if (limit == m.size && Crc16Arc(out) != m.crc) {
    return Damaged("checksum mismatch in " + name + " (damaged or encrypted)");
  }
  return Ok(std::move(out));
}

}  // namespace

Result ReadArc(Source& source, const Request& request) {
  const std::uint64_t end = source.size();
  std::string header;
  if (!ReadUpTo(source, 0, 5, &header)) return Unreadable("the first header");
  int first = FirstHeader(header);
  if (first < 0) return Damaged("no ARC header at the start");

  std::vector<Member> members;
  bool arc6 = false;  // ARC 6 items seen: method 10 is then "trimmed"
  std::uint64_t pos = static_cast<std::uint64_t>(first);
  std::uint64_t after_end = 0;  // where the bytes after the end marker start
  while (pos < end) {
    if (!ReadUpTo(source, pos, kHeaderBytes + kSparkExtraBytes, &header)) {
      return Unreadable("the header at " + std::to_string(pos));
    }
    if (static_cast<std::uint8_t>(header[0]) != kMark) break;  // not a header: the archive ends here
    if (header.size() < 2) return Damaged("header cut short at " + std::to_string(pos));
    int method = static_cast<std::uint8_t>(header[1]);
    if (method == 0 || method == 0x1F || method == 0x80) {
      after_end = pos + 2;
      break;
    }
    std::size_t header_bytes = method == 1 ? kHeaderBytes - 4 : kHeaderBytes;
    if (method & 0x80) header_bytes += kSparkExtraBytes;
    if (header.size() < header_bytes) return Damaged("header cut short at " + std::to_string(pos));
    Member m;
    m.name = NameField(header);
    m.method = method;
    m.packed = Le32(header, 15);
    m.crc = Le16(header, 23);
    m.size = method == 1 ? m.packed : Le32(header, 25);
    m.data = pos + header_bytes;
    if (m.packed > end - m.data) return Damaged(ShownName(m.name) + " cut short");
    pos = m.data + m.packed;
    if ((method >= 20 && method <= 22) || method == 30) {
      arc6 = true;  // archive and file notes, subdirectories: not looked into
      continue;
    }
    if (method & 0x80) continue;  // Acorn members
    members.push_back(std::move(m));
  }
  if (after_end != 0 && !arc6) ReadPakPaths(source, after_end, members);

  std::optional<std::size_t> pick =
      Pick(request.choose, members, [](const Member& m) { return Entry{m.name, true, m.size, true}; });
  if (!pick) return NotFound();
  WorkBudget budget(source.size());
  return Decode(source, members[*pick], arc6, request.cap, budget);
}

}  // namespace diz::readers
