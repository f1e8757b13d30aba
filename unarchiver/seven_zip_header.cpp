#include "unarchiver/seven_zip_header.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace diz::unarc {
namespace {

// The property ids of 7z's header (7-Zip's 7zFormat.txt).
enum : std::uint8_t {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnPackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnPackSize = 0x0C,
  kNumUnPackStream = 0x0D,
  kEncodedHeader = 0x17,
};
constexpr std::uint64_t kLzma = 0x030101, kLzma2 = 0x21, kPpmd = 0x030401;
constexpr std::uint64_t kSignatureHeader = 32;
// The most coders, streams and folders of a header read here (7-Zip's own
// limits for coders and streams of a folder).
constexpr std::uint64_t kMostCoders = 64, kMostStreams = 64, kMostFolders = 1u << 20;
// Headers packed in headers, at most.
constexpr int kMostPackings = 4;
// libarchive allocates room for every folder, packed stream, substream and
// file that a header declares (about 100 bytes each) before it reads
// them: each costs the budget that many units first, so that a count no
// archive of that size can hold ends the read before anything is
// allocated, here or there. A real archive spends far less on them than
// the 64 units a byte of the archive brings (each takes bytes of its own).
constexpr std::uint64_t kItemUnits = 128;

bool SpendOnItems(readers::WorkBudget& budget, std::uint64_t count) {
  return budget.Spend(count > UINT64_MAX / kItemUnits ? UINT64_MAX : count * kItemUnits);
}

class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : bytes_(bytes) {}
  bool Byte(std::uint8_t* v) {
    if (at_ >= bytes_.size()) return false;
    *v = static_cast<std::uint8_t>(bytes_[at_++]);
    return true;
  }
  // 7z's number: as many leading 1 bits in the first byte as bytes follow,
  // little-endian, the first byte's other bits the highest.
  bool Number(std::uint64_t* v) {
    std::uint8_t first = 0;
    if (!Byte(&first)) return false;
    *v = 0;
    std::uint8_t mask = 0x80;
    for (int i = 0; i < 8; ++i) {
      if ((first & mask) == 0) {
        *v |= static_cast<std::uint64_t>(first & (mask - 1)) << (8 * i);
        return true;
      }
      std::uint8_t b = 0;
      if (!Byte(&b)) return false;
      *v |= static_cast<std::uint64_t>(b) << (8 * i);
      mask = static_cast<std::uint8_t>(mask >> 1);
    }
    return true;
  }
  bool Take(std::uint64_t n, std::string_view* out) {
    if (n > bytes_.size() - at_) return false;
    *out = bytes_.substr(at_, n);
    at_ += n;
    return true;
  }
  bool Skip(std::uint64_t n) {
    std::string_view ignored;
    return Take(n, &ignored);
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

struct Coder {
  std::uint64_t method = 0;
  std::string_view properties;
};

struct Folder {
  std::vector<Coder> coders;
  std::uint64_t out_streams = 0;
  std::vector<std::uint64_t> unpack_sizes;  // one an out stream
  bool crc_known = false;
};

struct Streams {
  std::uint64_t pack_position = 0;
  std::vector<std::uint64_t> pack_sizes;
  std::vector<Folder> folders;
};

// Digests of count items: a bit each (unless all are there), then 4
// bytes for each one there. *known the bits, when wanted.
bool SkipDigests(Bytes& in, std::uint64_t count, std::vector<bool>* known = nullptr) {
  std::uint8_t all = 0;
  if (!in.Byte(&all)) return false;
  std::uint64_t defined = 0;
  if (known != nullptr) known->assign(count, all != 0);
  if (all != 0) {
    defined = count;
  } else {
    std::string_view bits;
    if (!in.Take((count + 7) / 8, &bits)) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
      const bool set = (static_cast<std::uint8_t>(bits[i / 8]) & (0x80 >> (i % 8))) != 0;
      defined += set;
      if (known != nullptr) (*known)[i] = set;
    }
  }
  return in.Skip(defined * 4);
}

bool ReadPackInfo(Bytes& in, Streams* s, readers::WorkBudget& budget) {
  std::uint64_t count = 0;
  if (!in.Number(&s->pack_position) || !in.Number(&count) || !SpendOnItems(budget, count) || count > kMostFolders)
    return false;
  for (;;) {
    std::uint8_t id = 0;
    if (!in.Byte(&id)) return false;
    if (id == kEnd) return true;
    if (id == kSize) {
      s->pack_sizes.resize(count);
      for (std::uint64_t& size : s->pack_sizes)
        if (!in.Number(&size)) return false;
    } else if (id == kCrc) {
      if (!SkipDigests(in, count)) return false;
    } else {
      return false;
    }
  }
}

bool ReadFolder(Bytes& in, Folder* f) {
  std::uint64_t coders = 0, in_streams = 0;
  if (!in.Number(&coders) || coders == 0 || coders > kMostCoders) return false;
  for (std::uint64_t i = 0; i < coders; ++i) {
    std::uint8_t flags = 0;
    if (!in.Byte(&flags) || (flags & 0xC0) != 0) return false;  // alternative methods, reserved bits
    std::string_view id;
    if ((flags & 0x0F) > 8 || !in.Take(flags & 0x0F, &id)) return false;
    Coder c;
    for (char b : id) c.method = c.method << 8 | static_cast<std::uint8_t>(b);
    std::uint64_t ins = 1, outs = 1;
    if ((flags & 0x10) != 0 && (!in.Number(&ins) || !in.Number(&outs) || ins > kMostStreams || outs > kMostStreams))
      return false;
    std::uint64_t size = 0;
    if ((flags & 0x20) != 0 && (!in.Number(&size) || !in.Take(size, &c.properties))) return false;
    in_streams += ins;
    f->out_streams += outs;
    f->coders.push_back(c);
  }
  if (f->out_streams == 0 || in_streams < f->out_streams - 1) return false;
  const std::uint64_t bind_pairs = f->out_streams - 1;
  for (std::uint64_t i = 0; i < 2 * bind_pairs; ++i) {
    std::uint64_t index = 0;
    if (!in.Number(&index)) return false;
  }
  const std::uint64_t packed = in_streams - bind_pairs;
  for (std::uint64_t i = 0; packed > 1 && i < packed; ++i) {
    std::uint64_t index = 0;
    if (!in.Number(&index)) return false;
  }
  return true;
}

bool ReadUnPackInfo(Bytes& in, Streams* s, readers::WorkBudget& budget) {
  std::uint8_t id = 0, external = 0;
  std::uint64_t count = 0;
  if (!in.Byte(&id) || id != kFolder || !in.Number(&count) || !SpendOnItems(budget, count) || count > kMostFolders ||
      !in.Byte(&external) || external != 0)
    return false;
  s->folders.resize(count);
  for (Folder& f : s->folders)
    if (!ReadFolder(in, &f)) return false;
  if (!in.Byte(&id) || id != kCodersUnPackSize) return false;
  for (Folder& f : s->folders) {
    f.unpack_sizes.resize(f.out_streams);
    for (std::uint64_t& size : f.unpack_sizes)
      if (!in.Number(&size)) return false;
  }
  for (;;) {
    if (!in.Byte(&id)) return false;
    if (id == kEnd) return true;
    if (id != kCrc) return false;
    std::vector<bool> known;
    if (!SkipDigests(in, count, &known)) return false;
    for (std::size_t i = 0; i < known.size(); ++i) s->folders[i].crc_known = known[i];
  }
}

bool ReadSubStreamsInfo(Bytes& in, const Streams& s, readers::WorkBudget& budget) {
  std::vector<std::uint64_t> counts(s.folders.size(), 1);
  std::uint8_t id = 0;
  if (!in.Byte(&id)) return false;
  if (id == kNumUnPackStream) {
    for (std::uint64_t& n : counts)
      if (!in.Number(&n) || !SpendOnItems(budget, n) || n > kMostFolders) return false;
    if (!in.Byte(&id)) return false;
  }
  if (id == kSize) {
    for (std::uint64_t n : counts)
      for (std::uint64_t i = 1; i < n; ++i) {
        std::uint64_t size = 0;
        if (!in.Number(&size)) return false;
      }
    if (!in.Byte(&id)) return false;
  }
  for (;;) {
    if (id == kEnd) return true;
    if (id != kCrc) return false;
    std::uint64_t unknown = 0;
    for (std::size_t i = 0; i < counts.size(); ++i)
      unknown += counts[i] == 1 && s.folders[i].crc_known ? 0 : counts[i];
    if (!SkipDigests(in, unknown) || !in.Byte(&id)) return false;
  }
}

bool ReadStreamsInfo(Bytes& in, Streams* s, readers::WorkBudget& budget) {
  for (;;) {
    std::uint8_t id = 0;
    if (!in.Byte(&id)) return false;
    if (id == kEnd) return true;
    bool read = false;
    switch (id) {
      case kPackInfo: read = ReadPackInfo(in, s, budget); break;
      case kUnPackInfo: read = ReadUnPackInfo(in, s, budget); break;
      case kSubStreamsInfo: read = ReadSubStreamsInfo(in, *s, budget); break;
      default: break;
    }
    if (!read) return false;
  }
}

std::uint64_t Largest(const Streams& s) {
  std::uint64_t largest = 0;
  for (const Folder& f : s.folders)
    for (const Coder& c : f.coders) {
      const std::uint64_t window = CoderWindow(c.method, c.properties);
      if (window > largest) largest = window;
    }
  return largest;
}

// The header that the first folder of s packs, decoded (LZMA or LZMA2
// alone); false when it is packed otherwise, or does not decode.
bool Unpack(const Streams& s, readers::Source& source, readers::WorkBudget& budget, std::string* header) {
  if (s.folders.empty() || s.pack_sizes.empty() || s.folders[0].coders.size() != 1) return false;
  const Folder& f = s.folders[0];
  const Coder& coder = f.coders[0];
  if (coder.method != kLzma && coder.method != kLzma2) return false;
  const std::uint64_t size = f.unpack_sizes.back();
  if (!budget.Spend(size)) return false;
  std::string packed;
  if (s.pack_position > UINT64_MAX - kSignatureHeader - s.pack_sizes[0] ||
      kSignatureHeader + s.pack_position + s.pack_sizes[0] > source.size() ||
      !readers::ReadUpTo(source, kSignatureHeader + s.pack_position, s.pack_sizes[0], &packed) ||
      packed.size() != s.pack_sizes[0])
    return false;
  lzma_filter filters[2] = {{coder.method == kLzma ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA2, nullptr},
                            {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const std::uint8_t*>(coder.properties.data()),
                             coder.properties.size()) != LZMA_OK)
    return false;
  // No match reaches further back than the header's own length: the
  // dictionary need not be larger.
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  options->dict_size = static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(size, LZMA_DICT_SIZE_MIN, std::max<std::uint64_t>(options->dict_size, LZMA_DICT_SIZE_MIN)));
  lzma_stream z = LZMA_STREAM_INIT;
  const bool ready = lzma_raw_decoder(&z, filters) == LZMA_OK;
  free(filters[0].options);  // the decoder keeps its own copy
  if (!ready) return false;
  header->assign(size, '\0');
  z.next_in = reinterpret_cast<const std::uint8_t*>(packed.data());
  z.avail_in = packed.size();
  z.next_out = reinterpret_cast<std::uint8_t*>(header->data());
  z.avail_out = header->size();
  lzma_ret r = LZMA_OK;
  while (r == LZMA_OK && z.avail_out > 0) r = lzma_code(&z, LZMA_FINISH);
  lzma_end(&z);
  return z.avail_out == 0 && (r == LZMA_OK || r == LZMA_STREAM_END);
}

}  // namespace

std::uint64_t CoderWindow(std::uint64_t method, std::string_view properties) {
  auto le32 = [&](std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(properties[at + static_cast<std::size_t>(i)]);
    return v;
  };
  if ((method == kLzma || method == kPpmd) && properties.size() >= 5) return le32(1);
  if (method == kLzma2 && !properties.empty()) {
    const unsigned p = static_cast<std::uint8_t>(properties[0]);
    if (p >= 40) return 0xFFFFFFFF;  // 40 is 4 GiB less a byte; above it, no size at all
    return std::uint64_t{2 | (p & 1)} << (p / 2 + 11);
  }
  return 0;
}

std::optional<std::uint64_t> SevenZipHeaderWindow(std::string_view header, readers::Source& source,
                                                  readers::WorkBudget& budget) {
  std::string unpacked;
  std::uint64_t largest = 0;
  for (int packings = 0;; ++packings) {
    Bytes in(header);
    std::uint8_t id = 0;
    if (!in.Byte(&id)) return std::nullopt;
    if (id == kEncodedHeader) {
      Streams s;
      if (packings == kMostPackings || !ReadStreamsInfo(in, &s, budget)) return std::nullopt;
      largest = std::max(largest, Largest(s));
      // The header's own dictionary is held to the limit before it is
      // allocated.
      if (largest > readers::kMaxWindowBytes) return largest;
      std::string next;
      if (!Unpack(s, source, budget, &next)) return std::nullopt;
      unpacked = std::move(next);
      header = unpacked;
      continue;
    }
    if (id != kHeader) return std::nullopt;
    for (;;) {
      if (!in.Byte(&id)) return std::nullopt;
      if (id == kArchiveProperties) {
        for (;;) {
          std::uint8_t type = 0;
          std::uint64_t size = 0;
          if (!in.Byte(&type)) return std::nullopt;
          if (type == 0) break;
          if (!in.Number(&size) || !in.Skip(size)) return std::nullopt;
        }
        continue;
      }
      if (id == kAdditionalStreamsInfo || id == kMainStreamsInfo) {
        Streams s;
        if (!ReadStreamsInfo(in, &s, budget)) return std::nullopt;
        largest = std::max(largest, Largest(s));
        if (id == kAdditionalStreamsInfo) continue;
        if (!in.Byte(&id)) return std::nullopt;  // the files come after the main streams
      }
      // kEnd, or the files: their names and times, which libarchive reads.
      std::uint64_t files = 0;
      if (id == kFilesInfo && (!in.Number(&files) || !SpendOnItems(budget, files))) return std::nullopt;
      return largest;
    }
  }
}

std::optional<std::uint64_t> SevenZipWindow(readers::Source& source, readers::WorkBudget& budget) {
  std::string start;
  if (!readers::ReadUpTo(source, 0, kSignatureHeader, &start) || start.size() != kSignatureHeader)
    return std::nullopt;
  auto le64 = [&](std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(start[at + static_cast<std::size_t>(i)]);
    return v;
  };
  const std::uint64_t offset = le64(12), declared = le64(20);
  const std::uint64_t after = source.size() - kSignatureHeader;
  if (offset > after) return std::nullopt;
  // libarchive reads a header that is declared longer than the file as
  // far as the file goes: so is it read here.
  const std::uint64_t size = std::min(declared, after - offset);
  std::string header;
  if (!readers::ReadUpTo(source, kSignatureHeader + offset, size, &header) || header.size() != size)
    return std::nullopt;
  return SevenZipHeaderWindow(header, source, budget);
}

}  // namespace diz::unarc
