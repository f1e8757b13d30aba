#include "readers/uc2.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "readers/bits.h"
#include "readers/budget.h"
#include "readers/huffman.h"
#include "readers/le.h"

namespace diz::readers {
namespace {

constexpr std::uint32_t kLengthCheck = 0x01B2C3D4;  // header: L + this
constexpr std::size_t kHeadBytes = 29;
constexpr std::uint64_t kComponentStart = 13;  // L counts from here
constexpr std::size_t kWindowBytes = 65536;
constexpr std::size_t kNoMasterBytes = 512;   // master 1: zeros
constexpr std::size_t kMaxDirectory = 4 << 20;  // decoded central directory
constexpr std::size_t kMaxChain = 64;          // masters behind one member
constexpr std::size_t kMaxDepth = 32;          // folders in a path
constexpr std::uint32_t kSuperMaster = 0, kNoMaster = 1, kSuperMasterToo = 0xDEDEDEDE;
constexpr std::uint32_t kEndOfBlock = 64001;  // the distance that ends a block
// The last real bits of a stream can hold only a few codes: that many
// more past the end of the bytes is a stream cut short.
constexpr int kSymbolsPastEnd = 64;

// The alphabet: 256 literals, 60 distance codes (the main codes), then 28
// length codes.
constexpr int kSymbols = 344, kMainSymbols = 316, kCodeBits = 13;

using Lengths = std::array<std::uint8_t, kSymbols>;

// The code lengths of a block that sends no tree, and the start of the
// "previous" lengths that sent trees are relative to.
const Lengths& DefaultLengths() {
  static const Lengths lengths = [] {
    static constexpr std::pair<int, std::uint8_t> kRuns[] = {
        {10, 9}, {1, 7},  {1, 9},  {1, 7},   {19, 9}, {1, 7},  {13, 8}, {1, 7},
        {11, 8}, {1, 7},  {33, 8}, {1, 7},   {35, 8}, {128, 10}, {16, 6}, {12, 7},
        {6, 8},  {10, 9}, {16, 10}, {9, 4},  {9, 5},  {10, 6}};
    Lengths l{};
    std::size_t at = 0;
    for (auto [count, length] : kRuns) {
      for (int i = 0; i < count; ++i) l[at++] = length;
    }
    return l;
  }();
  return lengths;
}

// A sent length is a rank among the lengths 1..14 ordered by their
// distance from the symbol's previous length (0 counting as 14), the
// smaller first on a tie; 14 stands for 0.
const std::array<std::array<std::uint8_t, 14>, 15>& Ranks() {
  static const auto ranks = [] {
    std::array<std::array<std::uint8_t, 14>, 15> r{};
    for (int q = 1; q <= 14; ++q) {
      std::array<int, 14> c{};
      for (int i = 0; i < 14; ++i) c[i] = i + 1;
      std::stable_sort(c.begin(), c.end(), [q](int a, int b) { return std::abs(a - q) < std::abs(b - q); });
      for (int i = 0; i < 14; ++i) r[q][i] = static_cast<std::uint8_t>(c[i] == 14 ? 0 : c[i]);
    }
    return r;
  }();
  return ranks;
}

struct Tables {
  Huffman main, lengths;
  bool Build(const Lengths& l) {
    std::vector<std::uint8_t> main_lengths(l.begin(), l.begin() + kMainSymbols);
    std::vector<std::uint8_t> length_lengths(l.begin() + kMainSymbols, l.end());
    return main.Build(main_lengths, kCodeBits) && lengths.Build(length_lengths, kCodeBits);
  }
};

const Tables& DefaultTables() {
  static const Tables tables = [] {
    Tables t;
    t.Build(DefaultLengths());
    return t;
  }();
  return tables;
}

constexpr std::uint16_t kLengthBase[28] = {3,  4,  5,  6,  7,  8,  9,   10,  11,  13,  15,   17,  19,  21,
                                           23, 25, 27, 35, 43, 51, 59,  67,  75,  83,  91,   155, 667, 2715};
constexpr std::uint8_t kLengthExtra[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1,
                                           1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 6, 9, 11, 15};

enum class End {
  kEnded,  // the stream's end mark
  kFull,   // stopped at the limit, as asked
  kLong,   // more than the limit
  kBad,    // a bit pattern that is no code, a tree that is none, or bytes cut short
};

// One compressed stream, from its first byte to the end of the archive's
// data. Its blocks cost from the budget, their code tables most: a stream
// of blocks that send tables and no data (and the masters, which may all
// start at the same bytes) would otherwise build tables without end.
class Decoder {
 public:
  Decoder(Source& source, std::uint64_t start, std::uint64_t end, WorkBudget& budget)
      : bytes_(source, start, end > start ? end - start : 0), bits_(bytes_, 2), budget_(budget) {}

  // Decodes into out with the window preloaded with dict (at most 65,535
  // bytes; output follows it). At most limit bytes: with stop, decoding
  // ends there (kFull); without, more is kLong.
  End Run(std::string_view dict, std::size_t limit, bool stop, std::string* out) {
    out->clear();
    if (stop && limit == 0) return End::kFull;
    window_.assign(kWindowBytes, 0);
    dict = dict.substr(0, kWindowBytes - 1);
    std::copy(dict.begin(), dict.end(), window_.begin());
    std::size_t pos = dict.size();
    previous_ = DefaultLengths();
    budget_.Spend(kWindowBytes);
    int past_end = 0;
    while (bits_.Read(1) != 0) {
      if (!budget_.Spend(kBlockCost) || !ReadTrees()) return End::kBad;
      for (;;) {
        if (bits_.overrun() && ++past_end > kSymbolsPastEnd) return End::kBad;
        int s = tables_->main.Decode(bits_);
        if (s < 0) return End::kBad;
        if (s < 256) {
          if (out->size() == limit) return End::kLong;  // not stop: it would have ended
          window_[pos] = static_cast<std::uint8_t>(s);
          pos = (pos + 1) % kWindowBytes;
          out->push_back(static_cast<char>(s));
          if (stop && out->size() == limit) return End::kFull;
          continue;
        }
        std::uint32_t distance = Distance(s - 256);
        int l = tables_->lengths.Decode(bits_);
        if (l < 0) return End::kBad;
        if (distance == kEndOfBlock) break;
        std::size_t length = kLengthBase[l] + bits_.Read(kLengthExtra[l]);
        std::size_t room = limit - out->size();
        bool full = false;
        if (length > room) {
          if (!stop) return End::kLong;
          length = room;
          full = true;
        }
        std::size_t from = (pos + kWindowBytes - distance) % kWindowBytes;
        const std::size_t at = out->size();
        out->resize(at + length);
        char* to = out->data() + at;
        std::uint8_t* window = window_.data();
        for (std::size_t i = 0; i < length; ++i) {  // byte by byte: a copy may overlap itself
          const std::uint8_t b = window[from];
          window[pos] = b;
          to[i] = static_cast<char>(b);
          from = (from + 1) % kWindowBytes;
          pos = (pos + 1) % kWindowBytes;
        }
        if (full || (stop && out->size() == limit)) return End::kFull;
      }
    }
    return End::kEnded;
  }

  // The budget ran out: what Run said is not the stream's.
  bool over_budget() const { return budget_.exhausted(); }

  // Bits were taken past the archive's data (zeros); a stream that ends
  // right at its end takes a few for its last look-ahead, a cut one more.
  bool overrun() const { return bits_.overrun(); }
  bool read_error() const { return bytes_.read_error(); }

 private:
  // What a block costs besides its tables, and what building a table of
  // 2^kCodeBits slots does.
  static constexpr std::uint64_t kBlockCost = 64;
  static constexpr std::uint64_t kTableCost = (std::uint64_t{1} << kCodeBits) + kSymbols;

  std::uint32_t Distance(int code) {
    if (code < 15) return static_cast<std::uint32_t>(code + 1);
    if (code < 30) return static_cast<std::uint32_t>(code - 14) * 16 + bits_.Read(4);
    if (code < 45) return static_cast<std::uint32_t>(code - 29) * 256 + bits_.Read(8);
    return static_cast<std::uint32_t>(code - 44) * 4096 + bits_.Read(12);
  }

  // The code tables of a block: the default ones, or sent ones relative to
  // the previous block's lengths.
  bool ReadTrees() {
    if (bits_.Read(1) == 0) {
      tables_ = &DefaultTables();
      previous_ = DefaultLengths();
      return true;
    }
    const unsigned sent = bits_.Read(2);  // bit 0: controls 0..31, bit 1: 128..255
    std::vector<std::uint8_t> pre_lengths(15);
    for (auto& l : pre_lengths) l = static_cast<std::uint8_t>(bits_.Read(3));
    Huffman pre;
    if (!pre.Build(pre_lengths, 7)) return false;
    const std::size_t count = 188 + ((sent & 1) ? 28 : 0) + ((sent & 2) ? 128 : 0);
    std::vector<std::uint8_t> values;
    values.reserve(count);
    std::uint8_t last = 0;
    while (values.size() < count) {
      int s = pre.Decode(bits_);
      if (s < 0) return false;
      if (s == 14) {  // the last value again, 5 to 19 times
        int r = pre.Decode(bits_);
        if (r < 0) return false;
        for (int i = 0; i < r + 5 && values.size() < count; ++i) values.push_back(last);
      } else {
        last = static_cast<std::uint8_t>(s);
        values.push_back(last);
      }
    }
    const auto& ranks = Ranks();
    Lengths lengths{};
    std::size_t next = 0;
    for (int sym = 0; sym < kSymbols; ++sym) {
      bool is_sent = sym >= 256 || (sym >= 32 && sym < 128) || (sym < 32 && ((sent & 1) || sym == 9 || sym == 10 ||
                                                                               sym == 12 || sym == 13)) ||
                     (sym >= 128 && (sent & 2));
      if (!is_sent) continue;
      int q = previous_[sym] == 0 ? 14 : previous_[sym];
      lengths[sym] = ranks[q][values[next++]];
    }
    previous_ = lengths;
    if (!budget_.Spend(2 * kTableCost) || !own_.Build(lengths)) return false;
    tables_ = &own_;
    return true;
  }

  ByteStream bytes_;
  MsbBits bits_;
  WorkBudget& budget_;
  std::vector<std::uint8_t> window_;
  Lengths previous_{};
  Tables own_;
  const Tables* tables_ = nullptr;
};

// The delta distance of a method (0: none), or -1 for a method this reader
// does not decode.
int DeltaOf(std::uint16_t method) {
  if (method >= 1 && method <= 9) return 0;
  if (method >= 21 && method <= 29) return 1;
  if (method >= 30 && method <= 39) return method - 29;
  if (method >= 40 && method <= 49) return method - 39;
  return -1;
}

// The output of a delta method: each byte plus the one delta before it.
void UndoDelta(std::string* data, int delta) {
  if (delta <= 0) return;
  for (std::size_t i = static_cast<std::size_t>(delta); i < data->size(); ++i) {
    (*data)[i] = static_cast<char>((*data)[i] + (*data)[i - delta]);
  }
}

// A master as a delta method's window holds it: each byte minus the one
// delta before it.
std::string DoDelta(std::string_view data, int delta) {
  std::string out(data);
  if (delta <= 0) return out;
  for (std::size_t i = static_cast<std::size_t>(delta); i < out.size(); ++i) {
    out[i] = static_cast<char>(data[i] - data[i - delta]);
  }
  return out;
}

struct Compress {
  std::uint32_t packed = 0;
  std::uint16_t method = 0;
  std::uint32_t master = 0;
};

struct Location {
  std::uint32_t volume = 0;
  std::uint32_t offset = 0;
};

struct Member {
  std::uint32_t length = 0;
  std::uint16_t checksum = 0;
  Compress compress;
  Location location;
};

struct Master {
  std::uint16_t length = 0;
  Compress compress;
  Location location;
};

// Reads the decoded central directory.
class Cursor {
 public:
  explicit Cursor(std::string_view data) : data_(data) {}
  bool Has(std::size_t n) const { return n <= data_.size() - at_; }
  std::uint8_t U8() { return static_cast<std::uint8_t>(data_[at_++]); }
  std::uint16_t U16() {
    std::uint16_t v = Le16(data_, at_);
    at_ += 2;
    return v;
  }
  std::uint32_t U32() {
    std::uint32_t v = Le32(data_, at_);
    at_ += 4;
    return v;
  }
  std::string_view Bytes(std::size_t n) {
    std::string_view v = data_.substr(at_, n);
    at_ += n;
    return v;
  }

 private:
  std::string_view data_;
  std::size_t at_ = 0;
};

// An entry's name: "NAME.EXT" from the 11 bytes of the 8+3 form.
std::string ShortName(std::string_view fcb) {
  auto trimmed = [](std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return std::string(s);
  };
  std::string name = trimmed(fcb.substr(0, 8));
  std::string ext = trimmed(fcb.substr(8, 3));
  if (!ext.empty()) name += "." + ext;
  return name;
}

// A long name that is a plain DOS name (8+3, no folder) stands for the
// entry as its maker saw it; any other one is left to the short name,
// which is what a DOS program asks for.
bool IsDosName(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x21 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|') {
      return false;
    }
  }
  return ext.find('.') == std::string_view::npos;
}

constexpr std::string_view kLongNameTag("AIP:Win95 LongN", 15);

// The common head of a folder's and a file's record, with its tags.
struct Meta {
  std::uint32_t parent = 0;
  std::string_view fcb_name;
  std::string long_name;
};

bool ReadMeta(Cursor& c, Meta* meta) {
  if (!c.Has(22)) return false;
  meta->parent = c.U32();
  c.U8();   // DOS attributes
  c.U32();  // DOS time
  meta->fcb_name = c.Bytes(11);
  c.U8();  // hidden
  const bool has_tags = c.U8() != 0;
  if (!has_tags) return true;
  for (;;) {
    if (!c.Has(21)) return false;
    std::string_view tag = c.Bytes(16);
    std::uint32_t size = c.U32();
    const bool more = c.U8() != 0;
    if (!c.Has(size)) return false;
    std::string_view value = c.Bytes(size);
    if (tag.substr(0, tag.find('\0')) == kLongNameTag) {
      meta->long_name = std::string(value.substr(0, value.find('\0')));
    }
    if (!more) return true;
  }
}

Compress ReadCompress(Cursor& c) {
  Compress k;
  k.packed = c.U32();
  k.method = c.U16();
  k.master = c.U32();
  return k;
}

Location ReadLocation(Cursor& c) {
  Location l;
  l.volume = c.U32();
  l.offset = c.U32();
  return l;
}

std::string NameOf(const Meta& meta) {
  if (!meta.long_name.empty() && IsDosName(meta.long_name)) return meta.long_name;
  return ShortName(meta.fcb_name);
}

class Archive {
 public:
  Archive(Source& source, std::string_view super_master)
      : source_(source), super_master_(super_master), budget_(source.size()) {}

  Result Read(const Chooser& choose, std::size_t cap) {
    std::string head;
    if (!ReadUpTo(source_, 0, kHeadBytes, &head)) return Unreadable("the header");
    if (head.compare(0, 4, "UE2S") == 0) return Unsupported("encrypted archive");
    if (head.size() < 4 || head.compare(0, 4, "UC2\x1A") != 0) return Damaged("no UC2 header");
    if (head.size() < kHeadBytes) return Damaged("header cut short");
    const std::uint32_t component = Le32(head, 4);
    if (Le32(head, 8) != static_cast<std::uint32_t>(component + kLengthCheck)) return Damaged("header check fails");
    end_ = kComponentStart + component;
    if (end_ > source_.size()) return Damaged("cut short");
    const std::uint16_t needed = Le16(head, 26);
    if (needed == 203) return Unsupported("archive of version 2.03 (PCP)");
    if (needed > 203) {
      return Unsupported("archive for version " + std::to_string(needed / 100) + "." +
                         std::to_string(needed % 100 / 10) + std::to_string(needed % 10));
    }
    if (Le32(head, 13) != 1) return Unsupported("archive of several volumes");
    const std::uint32_t directory_at = Le32(head, 17);
    if (directory_at < kHeadBytes || directory_at + std::uint64_t{10} > end_) {
      return Damaged("central directory out of place");
    }
    std::string directory_head;
    if (!ReadUpTo(source_, directory_at, 10, &directory_head)) return Unreadable("the central directory");
    Compress directory;
    directory.method = Le16(directory_head, 4);
    directory.master = Le32(directory_head, 6);
    if (directory.master != kNoMaster) return Damaged("central directory with a master");
    std::string listing;
    Result r = Decode(directory, directory_at + 10, "central directory",
                      Want{kMaxDirectory, false, false, Le16(head, 21)}, &listing);
    if (r.status != Status::kOk) return r;

    std::vector<Entry> entries;
    std::vector<Member> members;  // of each entry
    if (std::string why = Walk(listing, &entries, &members); !why.empty()) return Damaged(why);
    std::optional<std::size_t> pick = Pick(choose, entries);
    if (!pick) return NotFound();
    const Member& member = members[*pick];
    const std::string& name = entries[*pick].name;
    const bool stop = member.length > cap;
    std::string data;
    Result out = Decode(member.compress, 0, ShownName(name),
                        Want{stop ? cap : member.length, true, stop, member.checksum}, &data, &member.location);
    if (out.status == Status::kOk) out.data = std::move(data);
    return out;
  }

 private:
  // The records of the directory: entries of the files for the chooser and
  // what decodes each, the masters by index. Returns why it cannot be
  // walked, or "".
  std::string Walk(std::string_view listing, std::vector<Entry>* entries, std::vector<Member>* members) {
    Cursor c(listing);
    struct Folder {
      std::uint32_t parent;
      std::string name;
    };
    std::map<std::uint32_t, Folder> folders;  // by index; the first one listed holds
    std::set<std::pair<std::uint32_t, std::string_view>> seen;  // newest revision first
    // The folders of a path: a folder is listed before what it holds, so the
    // walk up ends at the root, within a bound of levels.
    auto path_of = [&](std::uint32_t parent, std::string* path, std::string* why) {
      std::vector<const std::string*> names;
      for (std::uint32_t at = parent; at != 0;) {
        auto it = folders.find(at);
        if (it == folders.end()) {
          *why = "an entry in a folder that is not listed";
          return false;
        }
        if (names.size() == kMaxDepth) {
          *why = "folders nested too deep";
          return false;
        }
        names.push_back(&it->second.name);
        at = it->second.parent;
      }
      path->clear();
      for (auto name = names.rbegin(); name != names.rend(); ++name) *path += **name + "\\";
      return true;
    };
    for (;;) {
      if (!c.Has(1)) return "central directory cut short";
      const std::uint8_t type = c.U8();
      if (type == 1) {
        Meta meta;
        if (!ReadMeta(c, &meta) || !c.Has(4)) return "central directory cut short";
        const std::uint32_t index = c.U32();
        if (meta.parent != 0 && folders.count(meta.parent) == 0) return "a folder in a folder that is not listed";
        if (index != 0) folders.emplace(index, Folder{meta.parent, NameOf(meta)});
      } else if (type == 2) {
        Meta meta;
        if (!ReadMeta(c, &meta) || !c.Has(24)) return "central directory cut short";
        Member m;
        m.length = c.U32();
        m.checksum = c.U16();
        m.compress = ReadCompress(c);
        m.location = ReadLocation(c);
        std::string path, why;
        if (!path_of(meta.parent, &path, &why)) return why;
        path += NameOf(meta);
        // An older revision of a file listed before: not for the chooser.
        const bool newest = seen.emplace(meta.parent, meta.fcb_name).second;
        entries->push_back(Entry{std::move(path), newest, m.length, true});
        members->push_back(m);
      } else if (type == 3) {
        if (!c.Has(38)) return "central directory cut short";
        const std::uint32_t index = c.U32();
        c.U32();  // key
        c.U32();  // references: length
        c.U32();  // references: count
        Master m;
        m.length = c.U16();
        c.U16();  // checksum, not kept by the format
        m.compress = ReadCompress(c);
        m.location = ReadLocation(c);
        masters_.emplace(index, m);
      } else if (type == 4) {
        return "";  // the tail that follows says nothing about the members
      } else {
        return "central directory record of type " + std::to_string(type);
      }
    }
  }

  // How a stream is decoded: into at most limit bytes; exact, it must give
  // limit bytes, and with stop it ends there unchecked. checksum is checked
  // when there is one and the stream was decoded to its end.
  struct Want {
    std::size_t limit = 0;
    bool exact = false;
    bool stop = false;
    std::optional<std::uint16_t> checksum;
  };

  // Decodes one stream (the directory's when location is null: it starts at
  // start) with its master in the window.
  Result Decode(const Compress& compress, std::uint64_t start, const std::string& name, const Want& want,
                std::string* out, const Location* location = nullptr) {
    const int delta = DeltaOf(compress.method);
    if (delta < 0) return Unsupported("method " + std::to_string(compress.method) + " in " + name);
    if (location != nullptr) {
      if (location->volume != 1) return Unsupported("archive of several volumes");
      start = location->offset;
    }
    if (start < kHeadBytes || start >= end_) return Damaged(name + " out of place");
    std::string dict;
    if (Result window = Window(compress.master, delta, &dict); window.status != Status::kOk) return window;
    Decoder decoder(source_, start, end_, budget_);
    End end = decoder.Run(dict, want.limit, want.stop, out);
    if (decoder.read_error()) return Unreadable(name);
    if (decoder.over_budget()) return Damaged(OverBudget(name));
    if (end == End::kBad) return Damaged("bad data in " + name);
    if (end == End::kLong) {
      return Damaged(name +
                     (want.exact ? " is longer than stated" : " larger than " + std::to_string(want.limit) + " bytes"));
    }
    if (end == End::kEnded && want.exact && out->size() != want.limit) {
      return Damaged(name + " is shorter than stated");
    }
    if (end == End::kFull || !want.checksum) {
      // Nothing checks the bytes: they must at least all be there.
      if (decoder.overrun()) return Damaged(name + " cut short");
    } else if (Uc2Checksum(*out) != *want.checksum) {
      return Damaged("checksum mismatch in " + name);
    }
    UndoDelta(out, delta);
    return Ok();
  }

  // The window a stream with the given master and delta starts with.
  Result Window(std::uint32_t master, int delta, std::string* dict) {
    if (master == kSuperMaster || master == kSuperMasterToo) {
      if (!IsSuperMaster(super_master_)) return Unsupported("UC2 super master not available");
      *dict = super_master_;
      return Ok();
    }
    if (master == kNoMaster) {
      dict->assign(kNoMasterBytes, '\0');
      return Ok();
    }
    auto known = decoded_.find(master);
    if (known == decoded_.end()) {
      if (Result resolved = Resolve(master); resolved.status != Status::kOk) return resolved;
      known = decoded_.find(master);
    }
    *dict = DoDelta(known->second, delta);
    return Ok();
  }

  // Decodes master index and the masters it is compressed against, oldest
  // first, into decoded_.
  Result Resolve(std::uint32_t index) {
    std::vector<std::uint32_t> chain;
    for (std::uint32_t at = index; at != kSuperMaster && at != kNoMaster && at != kSuperMasterToo &&
                                   decoded_.count(at) == 0;) {
      if (std::find(chain.begin(), chain.end(), at) != chain.end()) {
        return Damaged("master " + std::to_string(at) + " is in a cycle of masters");
      }
      if (chain.size() == kMaxChain) return Damaged("chain of masters too long");
      auto it = masters_.find(at);
      if (it == masters_.end()) return Damaged("master " + std::to_string(at) + " is missing");
      chain.push_back(at);
      at = it->second.compress.master;
    }
    for (auto i = chain.rbegin(); i != chain.rend(); ++i) {
      const Master& m = masters_.at(*i);
      std::string data;
      // A master has no checksum of its own; its member's covers it.
      Result r = Decode(m.compress, 0, "master " + std::to_string(*i), Want{m.length, true, false, std::nullopt},
                        &data, &m.location);
      if (r.status != Status::kOk) return r;
      decoded_[*i] = std::move(data);
    }
    return Ok();
  }

  Source& source_;
  std::string_view super_master_;
  std::uint64_t end_ = 0;  // of the archive's data
  std::map<std::uint32_t, Master> masters_;
  std::map<std::uint32_t, std::string> decoded_;
  WorkBudget budget_;  // of this call
};

}  // namespace

std::uint16_t Uc2Checksum(std::string_view data, std::uint16_t sum) {
  std::size_t i = 0;
  for (; i + 1 < data.size(); i += 2) sum ^= Le16(data, i);
  if (i < data.size()) sum ^= static_cast<std::uint8_t>(data[i]);
  return sum;
}

bool IsSuperMaster(std::string_view bytes) {
  return bytes.size() == kUc2SuperMasterSize && Uc2Checksum(bytes) == 0x1E55;
}

Result ReadUc2(Source& source, const Request& request) {
  return Archive(source, request.dictionary).Read(request.choose, request.cap);
}

}  // namespace diz::readers
