#include "readers/ace.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/bits.h"
#include "readers/budget.h"
#include "readers/crc.h"
#include "readers/huffman.h"
#include "readers/le.h"

namespace diz::readers {
namespace {

// Block types.
constexpr std::uint8_t kMainBlock = 0, kFileBlock = 1, kFile64Block = 3;
// Main header flags.
constexpr std::uint16_t kMainSolid = 0x8000;
// Flags of every block: a data size follows the type and flags.
constexpr std::uint16_t kAddSize = 0x0001;
// File header flags.
constexpr std::uint16_t kFromPrevious = 0x1000, kIntoNext = 0x2000, kEncrypted = 0x4000, kSolid = 0x8000;
constexpr std::uint32_t kDirectory = 0x10;
// Methods.
constexpr std::uint8_t kStored = 0, kLz77 = 1, kBlocked = 2;

constexpr std::size_t kMagicAt = 7;  // "**ACE**" from the start of the main block
constexpr std::string_view kMagic = "**ACE**";
constexpr std::size_t kSfxSearch = 512 * 1024;
// Trailing padding (zeros or Ctrl-Z, as transfer protocols add) is no block.
constexpr std::size_t kMaxPadding = 1024;

// ACE's CRC-32 is zlib's without the final inversion.
std::uint32_t AceCrc(std::string_view bytes) { return ~Crc32(bytes); }

struct Member {
  std::string name;
  std::string shown;  // the name for messages: one line
  std::uint16_t flags = 0;
  std::uint32_t attributes = 0;
  std::uint64_t data_pos = 0, packed = 0, original = 0;
  std::uint32_t crc = 0;
  std::uint8_t method = 0;
};

enum class HeaderStatus { kOk, kCut, kBadCrc, kReadError };

// The block header at pos: its body (type, flags and the rest) into body.
HeaderStatus ReadHeader(Source& source, std::uint64_t pos, std::string* body) {
  std::string head;
  if (!ReadUpTo(source, pos, 4, &head)) return HeaderStatus::kReadError;
  if (head.size() < 4) return HeaderStatus::kCut;
  std::uint16_t crc = Le16(head, 0);
  std::size_t size = Le16(head, 2);
  if (!ReadUpTo(source, pos + 4, size, body)) return HeaderStatus::kReadError;
  if (body->size() < size) return HeaderStatus::kCut;
  if (size < 3 || static_cast<std::uint16_t>(AceCrc(*body)) != crc) return HeaderStatus::kBadCrc;
  return HeaderStatus::kOk;
}

std::string At(std::uint64_t pos) { return " at offset " + std::to_string(pos); }

Result HeaderProblem(HeaderStatus status, std::uint64_t pos) {
  switch (status) {
    case HeaderStatus::kCut:
      return Damaged("header cut short" + At(pos));
    case HeaderStatus::kBadCrc:
      return Damaged("header checksum mismatch" + At(pos));
    case HeaderStatus::kReadError:
      return Unreadable("the header" + At(pos));
    case HeaderStatus::kOk:
      break;
  }
  return Ok();
}

bool IsMainHeader(const std::string& body) {
  return body.size() >= kMagicAt + kMagic.size() && static_cast<std::uint8_t>(body[0]) == kMainBlock &&
         std::string_view(body).substr(3, kMagic.size()) == kMagic;
}

// Where the main block starts: at 0, or after a self-extractor's code
// (the first place in the first 512 KiB whose magic comes with a sound
// header). Each place tried reads and checks the header it would start,
// up to 64 KiB: that costs from the budget.
std::optional<std::uint64_t> FindStart(Source& source, std::string* main_body, Result* problem,
                                       WorkBudget& budget) {
  std::string head;
  if (!ReadUpTo(source, 0, kSfxSearch + kMagicAt + 4, &head)) {
    *problem = Unreadable("the start of the archive");
    return std::nullopt;
  }
  if (head.size() >= 4 + kMagicAt && std::string_view(head).substr(4 + 3, kMagic.size()) == kMagic) {
    HeaderStatus status = ReadHeader(source, 0, main_body);
    if (status == HeaderStatus::kOk && IsMainHeader(*main_body)) return 0;
    *problem = status == HeaderStatus::kOk ? Damaged("no main header") : HeaderProblem(status, 0);
    return std::nullopt;
  }
  for (std::size_t at = head.find(kMagic); at != std::string::npos; at = head.find(kMagic, at + 1)) {
    if (at < 4 + 3) continue;
    std::uint64_t pos = at - 4 - 3;
    if (ReadHeader(source, pos, main_body) == HeaderStatus::kOk && IsMainHeader(*main_body)) return pos;
    if (!budget.Spend(4 + main_body->size())) {
      *problem = Damaged(OverBudget("the self-extractor's code"));
      return std::nullopt;
    }
  }
  *problem = Damaged("no main header");
  return std::nullopt;
}

bool IsPadding(Source& source, std::uint64_t pos) {
  std::uint64_t left = source.size() - pos;
  if (left > kMaxPadding) return false;
  std::string rest;
  if (!ReadUpTo(source, pos, static_cast<std::size_t>(left), &rest) || rest.empty()) return false;
  char pad = rest[0];
  if (pad != '\0' && pad != '\x1A') return false;
  return rest.find_first_not_of(pad) == std::string::npos;
}

// The walk over the blocks after the main header.
struct Listing {
  std::uint16_t main_flags = 0;
  std::vector<Member> members;
  Result problem = Ok();  // Ok when the walk reached the end
};

Listing Walk(Source& source, WorkBudget& budget) {
  Listing listing;
  std::string body;
  std::optional<std::uint64_t> start = FindStart(source, &body, &listing.problem, budget);
  if (!start) return listing;
  listing.main_flags = Le16(body, 1);
  const std::uint64_t size = source.size();
  std::uint64_t pos = *start + 4 + body.size();
  while (pos < size) {
    if (IsPadding(source, pos)) break;
    HeaderStatus status = ReadHeader(source, pos, &body);
    if (status != HeaderStatus::kOk) {
      listing.problem = HeaderProblem(status, pos);
      return listing;
    }
    const std::uint8_t type = static_cast<std::uint8_t>(body[0]);
    const std::uint16_t flags = Le16(body, 1);
    const std::uint64_t data_pos = pos + 4 + body.size();
    std::uint64_t data_size = 0;
    if (type == kFileBlock || type == kFile64Block) {
      // Sizes of 32 bits, or of 64 bits with the fields after them moved on.
      const int wide = type == kFile64Block ? 8 : 4;
      const std::size_t fixed = 31 + 2 * static_cast<std::size_t>(wide - 4);
      if (body.size() < fixed) {
        listing.problem = Damaged("file header too short" + At(pos));
        return listing;
      }
      Member m;
      m.flags = flags;
      m.packed = Le(body, 3, wide);
      m.original = Le(body, 3 + wide, wide);
      std::size_t at = 3 + 2 * static_cast<std::size_t>(wide);
      m.attributes = Le32(body, at + 4);
      m.crc = Le32(body, at + 8);
      m.method = static_cast<std::uint8_t>(body[at + 12]);
      std::size_t name_length = Le16(body, at + 18);
      if (body.size() - fixed < name_length) {
        listing.problem = Damaged("file header too short" + At(pos));
        return listing;
      }
      m.name = body.substr(fixed, name_length);
      m.shown = ShownName(m.name);
      m.data_pos = data_pos;
      data_size = m.packed;
      if (data_size > size - std::min(size, data_pos)) {
        listing.problem = Damaged(m.shown + " cut short");
        return listing;
      }
      listing.members.push_back(std::move(m));
    } else if (type != kMainBlock && (flags & kAddSize) != 0) {
      const int wide = type >= 4 && type <= 5 ? 8 : 4;
      if (body.size() < 3 + static_cast<std::size_t>(wide)) {
        listing.problem = Damaged("header too short" + At(pos));
        return listing;
      }
      data_size = Le(body, 3, wide);
      if (data_size > size - std::min(size, data_pos)) {
        listing.problem = Damaged("cut short" + At(pos));
        return listing;
      }
    }
    pos = data_pos + data_size;
  }
  if (pos > size) listing.problem = Damaged("cut short");
  return listing;
}

// The bytes decoded so far, across the members of a solid archive: the
// last 4 MiB (the farthest a match reaches), grown as it fills.
class Window {
 public:
  static constexpr std::uint64_t kSize = std::uint64_t{1} << 22;
  static constexpr std::uint64_t kMask = kSize - 1;

  void Put(std::uint8_t b) {
    if (total_ < kSize) {
      bytes_.push_back(static_cast<char>(b));
    } else {
      bytes_[static_cast<std::size_t>(total_ & kMask)] = static_cast<char>(b);
    }
    ++total_;
  }
  // Repeats n bytes from dist + 1 back; the caller has checked that they exist.
  void Copy(std::uint32_t dist, std::size_t n) {
    if (total_ + n <= kSize) {  // still filling: plain positions
      const std::size_t from = static_cast<std::size_t>(total_ - dist - 1), to = static_cast<std::size_t>(total_);
      bytes_.resize(to + n);
      char* p = bytes_.data();
      for (std::size_t i = 0; i < n; ++i) p[to + i] = p[from + i];
      total_ += n;
      return;
    }
    for (; n > 0 && total_ < kSize; --n) Put(static_cast<std::uint8_t>(bytes_[static_cast<std::size_t>(total_ - dist - 1)]));
    // Full: positions modulo the window (byte by byte, as a copy may
    // overlap itself).
    std::size_t from = static_cast<std::size_t>((total_ - dist - 1) & kMask), to = static_cast<std::size_t>(total_ & kMask);
    char* p = bytes_.data();
    for (std::size_t i = 0; i < n; ++i) {
      p[to] = p[from];
      from = (from + 1) & kMask;
      to = (to + 1) & kMask;
    }
    total_ += n;
  }
  std::uint64_t total() const { return total_; }
  // The bytes from position from (within the last kSize) to the end.
  template <typename Sink>
  void Since(std::uint64_t from, Sink&& sink) const {
    while (from < total_) {
      std::size_t at = static_cast<std::size_t>(from & kMask);
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(total_ - from, kSize - at));
      sink(std::string_view(bytes_).substr(at, n));
      from += n;
    }
  }

 private:
  std::string bytes_;
  std::uint64_t total_ = 0;
};

// Where a member's bytes go: the CRC, and the data kept for the caller
// (none for the earlier members of a solid archive). Every byte costs from
// the budget, those thrown away as much as those kept.
class Output {
 public:
  // keep: how many bytes to keep; stop: whether decoding ends there.
  Output(std::size_t keep, bool stop, WorkBudget& budget) : keep_(keep), stop_(stop), budget_(budget) {}
  void Put(std::string_view bytes) {
    budget_.Spend(bytes.size());
    crc_ = Crc32(bytes, crc_);
    produced_ += bytes.size();
    if (data_.size() < keep_) data_.append(bytes.substr(0, keep_ - data_.size()));
  }
  bool full() const { return stop_ && data_.size() >= keep_; }
  std::uint64_t produced() const { return produced_; }
  std::uint32_t crc() const { return ~crc_; }  // as ACE stores it
  std::string& data() { return data_; }
  WorkBudget& budget() { return budget_; }

 private:
  std::size_t keep_;
  bool stop_;
  WorkBudget& budget_;
  std::uint32_t crc_ = 0;
  std::uint64_t produced_ = 0;
  std::string data_;
};

// The filters of the blocked method over the LZ77 output: DELTA blocks
// (byte deltas of interleaved planes) and EXE stretches (x86 call and jump
// targets made absolute), undone before the bytes reach the output.
class Filters {
 public:
  explicit Filters(Output& out) : out_(out) {}

  void Feed(std::string_view bytes) {
    while (!bytes.empty()) {
      if (mode_ == Mode::kPlain) {
        out_.Put(bytes);
        return;
      }
      if (mode_ == Mode::kDelta) {
        std::size_t take = std::min(bytes.size(), delta_len_ - buffer_.size());
        buffer_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (buffer_.size() == delta_len_) EndDelta();
        continue;
      }
      buffer_.append(bytes);
      if (buffer_.size() >= kExeChunk) RunExe(false);
      return;
    }
  }
  // False for a change in the middle of a DELTA block.
  bool Plain() { return End(); }
  bool Delta(std::size_t distance, std::size_t length) {
    if (!End() || distance == 0) return false;
    if (length == 0) return true;
    mode_ = Mode::kDelta;
    delta_distance_ = distance;
    delta_len_ = length;
    return true;
  }
  bool Exe(int exe_mode) {
    if (!End()) return false;
    mode_ = Mode::kExe;
    exe_wide_ = exe_mode != 0;
    return true;
  }
  // The member's end: false when a DELTA block is not complete.
  bool Finish() { return End(); }

 private:
  enum class Mode { kPlain, kDelta, kExe };
  static constexpr std::size_t kExeChunk = 65536;

  bool End() {
    if (mode_ == Mode::kDelta) return false;
    if (mode_ == Mode::kExe) RunExe(true);
    mode_ = Mode::kPlain;
    return true;
  }

  void EndDelta() {
    for (char& c : buffer_) {
      delta_sum_ = static_cast<std::uint8_t>(delta_sum_ + static_cast<std::uint8_t>(c));
      c = static_cast<char>(delta_sum_);
    }
    // The planes (every distance-th byte, from each of the first distance
    // bytes) one after the other, back into place.
    std::string block(buffer_.size(), '\0');
    std::size_t next = 0;
    for (std::size_t plane = 0; plane < delta_distance_; ++plane) {
      for (std::size_t i = plane; i < block.size(); i += delta_distance_) block[i] = buffer_[next++];
    }
    buffer_.clear();
    mode_ = Mode::kPlain;
    out_.Put(block);
  }

  // Turns the targets after E8 and E9 back into relative ones. Bytes in the
  // last four are held for the next piece (the operand may follow); at the
  // end of the stretch they pass unchanged.
  void RunExe(bool last) {
    const std::size_t n = buffer_.size();
    const std::uint64_t base = out_.produced();
    std::size_t i = 0;
    while (i + 4 < n) {
      const std::uint8_t op = static_cast<std::uint8_t>(buffer_[i]);
      if (op != 0xE8 && op != 0xE9) {
        ++i;
        continue;
      }
      const std::uint64_t position = base + i;
      const int width = op == 0xE8 && exe_wide_ ? 4 : 2;
      std::uint64_t value = Le(buffer_, i + 1, width);
      const std::uint64_t mask = width == 4 ? 0xFFFFFFFFu : 0xFFFFu;
      value = (value - position) & mask;
      for (int b = 0; b < width; ++b) buffer_[i + 1 + static_cast<std::size_t>(b)] = static_cast<char>(value >> (8 * b));
      i += 1 + static_cast<std::size_t>(width);
    }
    if (last) i = n;
    out_.Put(std::string_view(buffer_).substr(0, i));
    buffer_.erase(0, i);
  }

  Output& out_;
  Mode mode_ = Mode::kPlain;
  std::string buffer_;
  std::size_t delta_distance_ = 0, delta_len_ = 0;
  std::uint8_t delta_sum_ = 0;
  bool exe_wide_ = false;
};

// A prefix code as ACE sends it, with the width of each symbol (the bits
// a decoded symbol took).
struct Tree {
  Huffman code;
  std::vector<std::uint8_t> widths;
};

// Orders symbols by width, largest first. ACE hands out the codes of one
// width in the order this exact sort leaves them in, so it is kept as it
// is (a stable sort gives other codes).
void SortByWidth(std::vector<std::uint8_t>& keys, std::vector<std::uint16_t>& symbols, int l, int r) {
  int i = l, j = r;
  const std::uint8_t pivot = keys[static_cast<std::size_t>(r)];
  auto swap = [&](int a, int b) {
    std::swap(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]);
    std::swap(symbols[static_cast<std::size_t>(a)], symbols[static_cast<std::size_t>(b)]);
  };
  auto key = [&](int a) { return keys[static_cast<std::size_t>(a)]; };
  for (;;) {
    while (key(i) > pivot) ++i;
    while (key(j) < pivot) --j;
    if (i <= j) swap(i++, j--);
    if (i >= j) break;
  }
  if (l < j) {
    if (l < j - 1) {
      SortByWidth(keys, symbols, l, j);
    } else if (key(l) < key(j)) {
      swap(l, j);
    }
  }
  if (r > i) {
    if (i < r - 1) {
      SortByWidth(keys, symbols, i, r);
    } else if (key(i) < key(r)) {
      swap(i, r);
    }
  }
}

bool MakeTree(std::vector<std::uint8_t> widths, int max_width, Tree* tree) {
  std::vector<std::uint8_t> keys = widths;
  std::vector<std::uint16_t> symbols(widths.size());
  for (std::size_t s = 0; s < symbols.size(); ++s) symbols[s] = static_cast<std::uint16_t>(s);
  if (symbols.empty()) return false;
  SortByWidth(keys, symbols, 0, static_cast<int>(symbols.size()) - 1);
  std::size_t used = 0;
  while (used < keys.size() && keys[used] != 0) ++used;
  if (used < 2) {
    // A lone symbol (or none) gets a code of one bit.
    std::fill(widths.begin(), widths.end(), 0);
    widths[symbols[0]] = 1;
    used = 1;
  }
  std::vector<std::uint16_t> order(symbols.rend() - static_cast<std::ptrdiff_t>(used), symbols.rend());
  tree->widths = widths;
  return tree->code.Build(widths, max_width, order);
}

// Bits from 32-bit little-endian words, highest first, counted against
// the member's packed size (past it the stream gives zeros).
class AceBits {
 public:
  AceBits(ByteStream& bytes, std::uint64_t packed) : bytes_(bytes), bits_(bytes, 4), limit_(packed * 8) {}
  std::uint32_t Read(int n) {
    used_ += static_cast<std::uint64_t>(n);
    return bits_.Read(n);
  }
  int Decode(const Tree& tree) {
    int s = tree.code.Decode(bits_);
    if (s >= 0) used_ += tree.widths[static_cast<std::size_t>(s)];
    return s;
  }
  bool exhausted() const { return used_ > limit_ || bytes_.read_error(); }

 private:
  ByteStream& bytes_;
  MsbBits bits_;
  std::uint64_t limit_;
  std::uint64_t used_ = 0;
};

// A tree's table costs its slots and the sort of its symbols: a stream of
// empty blocks would otherwise build tables without end.
bool ReadTree(AceBits& bits, int max_width, std::size_t symbols, Tree* tree, WorkBudget& budget) {
  // The widths sent (the symbols after them are unused), and the base and
  // modulus of their deltas.
  const std::size_t count = std::min<std::size_t>(bits.Read(9) + 1, symbols);
  const std::uint32_t lo = bits.Read(4), hi = bits.Read(4);
  std::vector<std::uint8_t> width_widths(hi + 1);
  for (auto& w : width_widths) w = static_cast<std::uint8_t>(bits.Read(3));
  Tree width_tree;
  if (bits.exhausted() || !MakeTree(width_widths, 7, &width_tree)) return false;
  std::vector<std::uint8_t> widths(count, 0);
  std::size_t i = 0;
  while (i < count) {
    int s = bits.Decode(width_tree);
    if (s < 0 || bits.exhausted()) return false;
    if (static_cast<std::uint32_t>(s) < hi) {
      widths[i++] = static_cast<std::uint8_t>(s);
    } else {
      std::size_t run = bits.Read(4) + 4;
      i = std::min(count, i + run);  // the widths are zero already
    }
  }
  if (hi > 0) {
    for (std::size_t k = 1; k < count; ++k) widths[k] = static_cast<std::uint8_t>((widths[k] + widths[k - 1]) % hi);
  }
  for (auto& w : widths) {
    if (w == 0) continue;
    w = static_cast<std::uint8_t>(w + lo);
    if (w > max_width) return false;
  }
  // The sort runs over the widths sent only: its order of equal widths
  // depends on how many there are.
  budget.Spend((std::uint64_t{1} << max_width) + (std::uint64_t{1} << 7) + 16 * count);
  return !bits.exhausted() && !budget.exhausted() && MakeTree(std::move(widths), max_width, tree);
}

constexpr int kMaxWidth = 11;
constexpr std::size_t kMainSymbols = 284, kLengthSymbols = 255;
constexpr int kModeSymbol = 283;
constexpr std::uint64_t kFlushBytes = 65536;

Result DecodeLz77(Source& source, const Member& m, Window& window, Output& out) {
  ByteStream bytes(source, m.data_pos, m.packed);
  AceBits bits(bytes, m.packed);
  auto bad = [&] { return bytes.read_error() ? Unreadable(m.shown) : Damaged("bad compressed data in " + m.shown); };
  Filters filters(out);
  Tree main, lengths;
  std::uint32_t left_in_block = 0;
  std::array<std::uint32_t, 4> history{};
  const std::uint64_t start = window.total();
  const std::uint64_t end = start + m.original;
  std::uint64_t flushed = start;
  auto flush = [&] {
    window.Since(flushed, [&](std::string_view piece) { filters.Feed(piece); });
    flushed = window.total();
  };
  WorkBudget& budget = out.budget();
  while (window.total() < end && !out.full() && !budget.exhausted()) {
    if (left_in_block == 0) {
      if (!ReadTree(bits, kMaxWidth, kMainSymbols, &main, budget) ||
          !ReadTree(bits, kMaxWidth, kLengthSymbols, &lengths, budget))
        return budget.exhausted() ? Damaged(OverBudget(m.shown)) : bad();
      left_in_block = bits.Read(15);
      if (bits.exhausted()) return bad();
      continue;
    }
    --left_in_block;
    const int symbol = bits.Decode(main);
    if (symbol < 0) return bad();
    if (symbol < 256) {
      window.Put(static_cast<std::uint8_t>(symbol));
    } else if (symbol < kModeSymbol) {
      std::uint32_t dist;
      int length;
      if (symbol < 260) {
        const std::size_t k = static_cast<std::size_t>(symbol - 256);
        dist = history[k];
        std::rotate(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(k),
                    history.begin() + static_cast<std::ptrdiff_t>(k) + 1);
        const int l = bits.Decode(lengths);
        if (l < 0) return bad();
        length = l + (k <= 1 ? 2 : 3);
      } else {
        const int b = symbol - 260;
        dist = b < 2 ? static_cast<std::uint32_t>(b) : (1u << (b - 1)) + bits.Read(b - 1);
        const int l = bits.Decode(lengths);
        if (l < 0) return bad();
        length = l + (dist <= 255 ? 2 : dist <= 8191 ? 3 : 4);
        std::copy_backward(history.begin(), history.end() - 1, history.end());
        history[0] = dist;
      }
      if (dist >= window.total()) return bad();
      window.Copy(dist, static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(length), end - window.total())));
    } else {
      if (m.method != kBlocked) return bad();
      flush();
      const std::uint32_t mode = bits.Read(8);
      bool fine = true;
      if (mode == 0) {
        fine = filters.Plain();
      } else if (mode == 1) {
        const std::uint32_t distance = bits.Read(8);
        fine = filters.Delta(distance, bits.Read(17));
      } else if (mode == 2) {
        fine = filters.Exe(static_cast<int>(bits.Read(8)));
      } else if (mode <= 6) {
        return Unsupported("sound compression in " + m.shown);
      } else if (mode == 7) {
        return Unsupported("picture compression in " + m.shown);
      } else {
        return bad();
      }
      if (!fine) return bad();
    }
    if (bits.exhausted()) return bad();
    if (window.total() - flushed >= kFlushBytes) flush();
  }
  flush();
  if (budget.exhausted()) return Damaged(OverBudget(m.shown));
  if (window.total() == end && !filters.Finish()) return bad();
  return Ok();
}

Result DecodeStored(Source& source, const Member& m, Window& window, Output& out) {
  if (m.packed < m.original) return Damaged(m.shown + " cut short");
  ByteStream bytes(source, m.data_pos, m.original);
  std::string piece;
  for (std::uint64_t left = m.original; left > 0 && !out.full();) {
    if (out.budget().exhausted()) return Damaged(OverBudget(m.shown));
    piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, kFlushBytes)));
    for (char& c : piece) {
      c = static_cast<char>(bytes.Byte());
      window.Put(static_cast<std::uint8_t>(c));
    }
    if (bytes.overrun()) return bytes.read_error() ? Unreadable(m.shown) : Damaged(m.shown + " cut short");
    out.Put(piece);
    left -= piece.size();
  }
  return Ok();
}

// Why a member cannot be decoded here, or Ok.
Result Refusal(const Member& m) {
  if ((m.flags & kEncrypted) != 0) return Unsupported("encrypted member in " + m.shown);
  if ((m.flags & kFromPrevious) != 0) return Unsupported("member continued from another volume in " + m.shown);
  if ((m.flags & kIntoNext) != 0) return Unsupported("member continues into another volume in " + m.shown);
  if (m.method != kStored && m.method != kLz77 && m.method != kBlocked)
    return Unsupported("method " + std::to_string(m.method) + " in " + m.shown);
  return Ok();
}

// Decodes m through window into out, whole unless out fills first, and
// checks its CRC when whole.
Result Decode(Source& source, const Member& m, Window& window, Output& out) {
  if (Result refusal = Refusal(m); refusal.status != Status::kOk) return refusal;
  Result step = Ok();
  if (m.original != 0) {
    step = m.method == kStored ? DecodeStored(source, m, window, out) : DecodeLz77(source, m, window, out);
  }
  if (step.status != Status::kOk || out.full()) return step;
  if (out.produced() != m.original || out.crc() != m.crc) return Damaged("checksum mismatch in " + m.shown);
  return Ok();
}

}  // namespace

Result ReadAce(Source& source, const Request& request) {
  WorkBudget budget(source.size());
  Listing listing = Walk(source, budget);
  if (listing.problem.status != Status::kOk) return listing.problem;
  std::optional<std::size_t> pick = Pick(request.choose, listing.members, [](const Member& m) {
    return Entry{m.name, (m.attributes & kDirectory) == 0, m.original, true};
  });
  if (!pick) return NotFound();
  const Member& chosen = listing.members[*pick];
  if ((chosen.attributes & kDirectory) != 0) return Unsupported(chosen.shown + " is a folder");
  if (Result refusal = Refusal(chosen); refusal.status != Status::kOk) return refusal;

  // A solid member continues the dictionary of the members before it:
  // decode them in order, keeping only the window and checking each.
  Window window;
  if ((listing.main_flags & kMainSolid) != 0 || (chosen.flags & kSolid) != 0) {
    for (std::size_t i = 0; i < *pick; ++i) {
      const Member& m = listing.members[i];
      if ((m.attributes & kDirectory) != 0) continue;
      Output discard(0, false, budget);
      Result earlier = Decode(source, m, window, discard);
      if (earlier.status != Status::kOk) {
        earlier.detail += " (before " + chosen.shown + " in a solid archive)";
        return earlier;
      }
    }
  }
  const std::size_t cap = request.cap;
  Output out(static_cast<std::size_t>(std::min<std::uint64_t>(chosen.original, cap)), chosen.original > cap, budget);
  Result result = Decode(source, chosen, window, out);
  if (result.status != Status::kOk) return result;
  return Ok(std::move(out.data()));
}

}  // namespace diz::readers
