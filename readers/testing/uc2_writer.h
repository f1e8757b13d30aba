// A small UC2 writer for the reader's tests and seed archives: greedy
// LZ77 with the default code tables or sent ones, masters and their
// chains, folders, tags and the delta methods, and hooks to spoil each
// field. Not a compressor anyone should use: it writes what the reader
// must take apart.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/testing/le_bytes.h"
#include "readers/uc2.h"

namespace diz::readers::uc2_writer {

using testing::Add16;
using testing::Add32;

// Bits, the first as the highest, in little-endian 16-bit words.
class BitWriter {
 public:
  void Put(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      word_ = static_cast<std::uint16_t>(word_ << 1 | (value >> i & 1));
      if (++count_ == 16) Flush();
    }
  }
  std::string Finish() {
    if (count_ != 0) {
      word_ = static_cast<std::uint16_t>(word_ << (16 - count_));
      Flush();
    }
    return out_;
  }

 private:
  void Flush() {
    Add16(out_, word_);
    word_ = 0;
    count_ = 0;
  }
  std::string out_;
  std::uint16_t word_ = 0;
  int count_ = 0;
};

constexpr int kSymbols = 344, kMain = 316;
using Lengths = std::array<std::uint8_t, kSymbols>;

inline Lengths Defaults() {
  static constexpr int kRuns[][2] = {{10, 9}, {1, 7},  {1, 9},  {1, 7},    {19, 9}, {1, 7},  {13, 8}, {1, 7},
                                     {11, 8}, {1, 7},  {33, 8}, {1, 7},    {35, 8}, {128, 10}, {16, 6}, {12, 7},
                                     {6, 8},  {10, 9}, {16, 10}, {9, 4},   {9, 5},  {10, 6}};
  Lengths l{};
  int at = 0;
  for (auto& run : kRuns) {
    for (int i = 0; i < run[0]; ++i) l[at++] = static_cast<std::uint8_t>(run[1]);
  }
  return l;
}

// Canonical codes of lengths[from, to): shorter first, then by symbol.
inline std::vector<std::uint32_t> Codes(const Lengths& lengths, int from, int to) {
  std::vector<std::uint32_t> codes(kSymbols, 0);
  std::uint32_t code = 0;
  for (int len = 1; len <= 15; ++len) {
    for (int s = from; s < to; ++s) {
      if (lengths[s] == len) codes[s] = code++;
    }
    code <<= 1;
  }
  return codes;
}

// Which symbols a sent tree of kind t carries.
inline bool Sent(int sym, unsigned t) {
  if (sym >= 256 || (sym >= 32 && sym < 128)) return true;
  if (sym < 32) return (t & 1) || sym == 9 || sym == 10 || sym == 12 || sym == 13;
  return (t & 2) != 0;
}

// The rank of length want among the candidates for previous length q.
inline int Rank(int q, int want) {
  if (q == 0) q = 14;
  if (want == 0) want = 14;
  std::vector<int> c;
  for (int i = 1; i <= 14; ++i) c.push_back(i);
  std::stable_sort(c.begin(), c.end(), [q](int a, int b) { return std::abs(a - q) < std::abs(b - q); });
  return static_cast<int>(std::find(c.begin(), c.end(), want) - c.begin());
}

// One block's code tables: the default ones, or lengths sent as kind t.
struct Tree {
  bool sent = false;
  unsigned kind = 3;
  Lengths lengths = Defaults();
};

// A tree of kind t: every sent main symbol at main_bits, every length
// code at length_bits (the rest 0).
inline Tree SentTree(unsigned t, int main_bits, int length_bits) {
  Tree tree;
  tree.sent = true;
  tree.kind = t;
  for (int s = 0; s < kSymbols; ++s) {
    tree.lengths[s] = !Sent(s, t) ? 0 : static_cast<std::uint8_t>(s < kMain ? main_bits : length_bits);
  }
  return tree;
}

struct Encoder {
  // Greedy matches over dict and the data before them (or literals only);
  // trees, one per block of block_bytes (the last repeated); the end mark
  // after each.
  static std::string Encode(std::string_view dict, std::string_view data, const std::vector<Tree>& trees = {Tree{}},
                            std::size_t block_bytes = 1 << 30, bool matches = true) {
    std::string all = std::string(dict) + std::string(data);
    BitWriter w;
    Lengths previous = Defaults();
    std::size_t pos = dict.size();
    std::size_t block = 0;
    std::map<std::uint32_t, std::vector<std::size_t>> seen;
    auto key = [&](std::size_t at) {
      return static_cast<std::uint32_t>(static_cast<std::uint8_t>(all[at]) |
                                        static_cast<std::uint8_t>(all[at + 1]) << 8 |
                                        static_cast<std::uint8_t>(all[at + 2]) << 16);
    };
    auto remember = [&](std::size_t at) {
      if (!matches || at + 3 > all.size()) return;
      auto& list = seen[key(at)];
      list.push_back(at);
      if (list.size() > 16) list.erase(list.begin());
    };
    for (std::size_t i = 0; i < dict.size(); ++i) remember(i);
    do {
      const Tree& tree = trees[std::min(block, trees.size() - 1)];
      ++block;
      w.Put(1, 1);
      WriteTree(w, tree, &previous);
      auto main = Codes(tree.lengths, 0, kMain), lens = Codes(tree.lengths, kMain, kSymbols);
      auto sym = [&](int s) { w.Put(s < kMain ? main[s] : lens[s], tree.lengths[s]); };
      auto match = [&](std::uint32_t distance, std::uint32_t length_code, std::uint32_t extra, int extra_bits) {
        if (distance < 16) {
          sym(256 + static_cast<int>(distance) - 1);
        } else if (distance < 256) {
          sym(256 + 14 + static_cast<int>(distance / 16));
          w.Put(distance % 16, 4);
        } else if (distance < 4096) {
          sym(256 + 29 + static_cast<int>(distance / 256));
          w.Put(distance % 256, 8);
        } else {
          sym(256 + 44 + static_cast<int>(distance / 4096));
          w.Put(distance % 4096, 12);
        }
        sym(kMain + static_cast<int>(length_code));
        w.Put(extra, extra_bits);
      };
      const std::size_t stop = std::min(all.size(), pos + block_bytes);
      while (pos < stop) {
        std::size_t best = 0, best_at = 0;
        if (matches && pos + 3 <= stop) {
          auto it = seen.find(key(pos));
          if (it != seen.end()) {
            for (std::size_t at : it->second) {
              if (pos - at > 65535) continue;
              std::size_t n = 0;
              while (pos + n < stop && n < 2000 && all[at + n] == all[pos + n]) ++n;
              if (n > best) best = n, best_at = at;
            }
          }
        }
        if (best >= 3 && Allowed(tree, 256)) {
          std::uint32_t length_code, extra;
          int extra_bits;
          LengthCode(static_cast<std::uint32_t>(best), &length_code, &extra, &extra_bits);
          match(static_cast<std::uint32_t>(pos - best_at), length_code, extra, extra_bits);
          for (std::size_t i = 0; i < best; ++i) remember(pos + i);
          pos += best;
        } else {
          sym(static_cast<std::uint8_t>(all[pos]));
          remember(pos);
          ++pos;
        }
      }
      match(64001, 0, 0, 0);  // the end of the block
    } while (pos < all.size());
    w.Put(0, 1);
    return w.Finish();
  }

  static bool Allowed(const Tree& tree, int s) { return tree.lengths[s] != 0; }

  static void LengthCode(std::uint32_t length, std::uint32_t* code, std::uint32_t* extra, int* bits) {
    static constexpr std::uint32_t kBase[28] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 13,  15,  17,  19,   21,
                                                23, 25, 27, 35, 43, 51, 59, 67, 75, 83, 91, 155, 667, 2715};
    static constexpr int kExtra[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 6, 9, 11, 15};
    int c = 27;
    while (kBase[c] > length) --c;
    *code = static_cast<std::uint32_t>(c);
    *extra = length - kBase[c];
    *bits = kExtra[c];
  }

  // A sent tree: the lengths as ranks, through a pre-tree of 4-bit codes
  // for the ranks 0..13 and the repeat (14).
  static void WriteTree(BitWriter& w, const Tree& tree, Lengths* previous) {
    if (!tree.sent) {
      w.Put(0, 1);
      *previous = Defaults();
      return;
    }
    w.Put(1, 1);
    w.Put(tree.kind, 2);
    for (int i = 0; i < 15; ++i) w.Put(4, 3);
    std::vector<int> values;
    for (int s = 0; s < kSymbols; ++s) {
      if (Sent(s, tree.kind)) values.push_back(Rank((*previous)[s], tree.lengths[s]));
    }
    std::size_t i = 0;
    while (i < values.size()) {
      std::size_t run = 1;
      while (i + run < values.size() && values[i + run] == values[i] && run < 20) ++run;
      w.Put(static_cast<std::uint32_t>(values[i]), 4);
      if (run >= 6) {  // the value, then the repeat of it run - 1 times
        w.Put(14, 4);
        w.Put(static_cast<std::uint32_t>(run - 1 - 5), 4);
      } else {
        run = 1;
      }
      i += run;
    }
    *previous = tree.lengths;
  }
};

inline std::string Delta(std::string_view data, int k) {
  std::string out(data);
  for (std::size_t i = static_cast<std::size_t>(k); k > 0 && i < out.size(); ++i) out[i] = static_cast<char>(data[i] - data[i - k]);
  return out;
}

inline int DeltaOf(std::uint16_t method) {
  if (method >= 21 && method <= 29) return 1;
  if (method >= 30 && method <= 39) return method - 29;
  if (method >= 40 && method <= 49) return method - 39;
  return 0;
}

// "NAME.EXT" in the 11-byte form.
inline std::string Fcb(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string base(name.substr(0, dot)), ext(dot == std::string_view::npos ? "" : name.substr(dot + 1));
  base.resize(8, ' ');
  ext.resize(3, ' ');
  return base + ext;
}

struct Tag {
  std::string name, value;
};

struct Record {
  enum Kind { kFolder = 1, kFile = 2, kMaster = 3 } kind = kFile;
  std::string name;  // NAME.EXT
  std::uint32_t parent = 0;
  std::uint32_t index = 0;  // a folder's or a master's
  std::vector<Tag> tags;
  std::string data;          // a file's or a master's bytes
  std::uint16_t method = 2;
  std::uint32_t master = 1;  // the master it is compressed against
  std::vector<Tree> trees = {Tree{}};
  std::size_t block_bytes = 1 << 30;  // a block's bytes before the next tree
  // Spoilers: what the record states instead of the truth.
  std::optional<std::uint32_t> length;
  std::optional<std::uint16_t> checksum;
  std::optional<std::uint32_t> volume;
  std::optional<std::string> stream;  // instead of the encoded one
};

struct Archive {
  std::vector<Record> records;
  std::string super_master;  // for records compressed against it
  std::uint16_t version_needed = 200;
  std::uint32_t directory_volume = 1;
  std::uint16_t directory_method = 2;
  std::optional<std::uint16_t> directory_checksum;
  std::optional<std::uint32_t> length_check;
  bool trailer = true;  // the header's first 13 bytes again after the data
  std::optional<std::string> directory_stream;  // instead of the encoded one

  // The bytes a record's stream is encoded against.
  std::string DictFor(std::uint32_t master, int delta, const std::map<std::uint32_t, std::string>& masters) const {
    if (master == 0 || master == 0xDEDEDEDE) return super_master;
    auto it = masters.find(master);
    if (master == 1 || it == masters.end()) return std::string(512, '\0');
    return Delta(it->second, delta);
  }

  std::string Bytes() const {
    auto [data, directory] = Parts();
    return Assemble(data, directory);
  }

  // The members' and masters' streams (what follows the header) and the
  // decoded directory that lists them.
  std::pair<std::string, std::string> Parts() const {
    std::map<std::uint32_t, std::string> masters;
    for (const Record& r : records) {
      if (r.kind == Record::kMaster) masters[r.index] = r.data;
    }
    std::string out(29, '\0');
    std::string directory;
    for (const Record& r : records) {
      std::uint32_t at = static_cast<std::uint32_t>(out.size());
      std::uint16_t sum = 0;
      if (r.kind != Record::kFolder) {
        const int delta = DeltaOf(r.method);
        std::string coded = Delta(r.data, delta);
        sum = Uc2Checksum(coded);
        out += r.stream ? *r.stream : Encoder::Encode(DictFor(r.master, delta, masters), coded, r.trees, r.block_bytes);
      }
      directory.push_back(static_cast<char>(r.kind));
      auto compress = [&] {
        Add32(directory, 0);
        Add16(directory, r.method);
        Add32(directory, r.master);
        Add32(directory, r.volume.value_or(1));
        Add32(directory, at);
      };
      if (r.kind == Record::kMaster) {
        Add32(directory, r.index);
        Add32(directory, 0x12345678);
        Add32(directory, 0);
        Add32(directory, 1);
        Add16(directory, r.length.value_or(static_cast<std::uint32_t>(r.data.size())));
        Add16(directory, 0xDEDE);
        compress();
        continue;
      }
      Add32(directory, r.parent);
      directory.push_back(0x20);
      Add32(directory, 0x58B0B90D);
      directory += Fcb(r.name);
      directory.push_back(static_cast<char>(0xDE));
      directory.push_back(r.tags.empty() ? 0 : 1);
      for (std::size_t i = 0; i < r.tags.size(); ++i) {
        std::string name = r.tags[i].name;
        name.resize(16, '\0');
        directory += name;
        Add32(directory, static_cast<std::uint32_t>(r.tags[i].value.size()));
        directory.push_back(i + 1 < r.tags.size() ? 1 : 0);
        directory += r.tags[i].value;
      }
      if (r.kind == Record::kFolder) {
        Add32(directory, r.index);
        continue;
      }
      Add32(directory, r.length.value_or(static_cast<std::uint32_t>(r.data.size())));
      Add16(directory, r.checksum.value_or(sum));
      compress();
    }
    directory.push_back(4);
    directory.append(21, '\0');
    return {out.substr(29), directory};
  }

  // The archive of data (all that follows the 29-byte header up to the
  // directory) and the decoded directory.
  std::string Assemble(std::string_view data, std::string_view directory, bool matches = true) const {
    std::string out(29, '\0');
    out += data;
    const std::uint32_t directory_at = static_cast<std::uint32_t>(out.size());
    Add32(out, 0);
    Add16(out, directory_method);
    Add32(out, 1);
    out += directory_stream ? *directory_stream
                            : Encoder::Encode(std::string(512, '\0'), directory, {Tree{}}, 1 << 30, matches);
    const std::uint32_t component = static_cast<std::uint32_t>(out.size() - 13);
    std::string head = "UC2\x1A";
    Add32(head, component);
    Add32(head, length_check.value_or(component + 0x01B2C3D4));
    head.push_back(0);
    Add32(head, directory_volume);
    Add32(head, directory_at);
    Add16(head, directory_checksum.value_or(Uc2Checksum(directory)));
    head.push_back(0);
    Add16(head, 203);
    Add16(head, version_needed);
    head.push_back(0);
    out.replace(0, 29, head);
    if (trailer) out += head.substr(0, 13);
    return out;
  }
};

}  // namespace diz::readers::uc2_writer
