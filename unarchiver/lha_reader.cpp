#include "unarchiver/lha_reader.h"

#include <lhasa.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "unarchiver/archive_blocks.h"
#include "unarchiver/member.h"

namespace diz::unarc {
namespace {

// Where a pass stands in the archive, read through the kept blocks.
struct Cursor {
  ArchiveBlocks* blocks;
  std::uint64_t position;
};

int ReadOn(void* handle, void* buffer, std::size_t size) {
  Cursor& at = *static_cast<Cursor*>(handle);
  const std::size_t most = std::min<std::size_t>(size, INT_MAX);
  const std::int64_t got = at.blocks->Copy(at.position, static_cast<char*>(buffer), most);
  if (got < 0) return -1;
  at.position += static_cast<std::uint64_t>(got);
  return static_cast<int>(got);
}

int SkipOn(void* handle, std::size_t bytes) {
  static_cast<Cursor*>(handle)->position += bytes;
  return 1;
}

void Leave(void*) {}

constexpr LHAInputStreamType kThroughBlocks = {ReadOn, SkipOn, Leave};

// One pass over the archive: the stream and the reader on it.
class Pass {
 public:
  explicit Pass(ArchiveBlocks& blocks)
      : cursor_{&blocks, 0},
        stream_(lha_input_stream_new(&kThroughBlocks, &cursor_)),
        reader_(stream_ != nullptr ? lha_reader_new(stream_) : nullptr) {
    // Folders come once, where they stand, not again after their files.
    if (reader_ != nullptr) lha_reader_set_dir_policy(reader_, LHA_READER_DIR_PLAIN);
  }
  ~Pass() {
    if (reader_ != nullptr) lha_reader_free(reader_);
    if (stream_ != nullptr) lha_input_stream_free(stream_);
  }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  bool ok() const { return reader_ != nullptr; }
  LHAFileHeader* Next() { return lha_reader_next_file(reader_); }
  // The header at position index, reached by walking from the start.
  LHAFileHeader* At(std::size_t index) {
    LHAFileHeader* header = nullptr;
    for (std::size_t i = 0; i <= index; ++i)
      if ((header = Next()) == nullptr) return nullptr;
    return header;
  }
  LHAReader* reader() { return reader_; }

 private:
  Cursor cursor_;
  LHAInputStream* stream_;
  LHAReader* reader_;
};

// Folder and name, as the archive stores them ('/' between folders).
std::string NameOf(const LHAFileHeader* header) {
  std::string name = header->path != nullptr ? header->path : "";
  if (header->filename != nullptr) name += header->filename;
  return name;
}

bool IsRegular(const LHAFileHeader* header) {
  if (std::strcmp(header->compress_method, LHA_COMPRESS_TYPE_DIR) == 0) return false;
  if (header->symlink_target != nullptr || header->filename == nullptr) return false;
  if (LHA_FILE_HAVE_EXTRA(header, LHA_FILE_UNIX_PERMS)) {
    const unsigned type = header->unix_perms & 0170000;
    if (type != 0 && type != 0100000) return false;
  }
  return true;
}

}  // namespace

// Three passes: the listing; the chosen member decoded whole and its CRC
// checked (skipped past the cap, where it is kept cut short); and the
// member read up to the cap.
ReadResult ReadWithLhasa(const ArchiveFile& archive, std::string_view member) {
  if (archive.file == nullptr) return Failed(kCannotOpenArchive);
  ArchiveBlocks blocks(archive);
  std::vector<Entry> entries;
  {
    Pass pass(blocks);
    if (!pass.ok()) return Failed("liblhasa cannot open the archive");
    while (LHAFileHeader* header = pass.Next()) {
      Entry e;
      e.name = NameOf(header);
      e.regular = IsRegular(header);
      e.size = header->length;
      e.size_known = true;
      e.index = entries.size();
      entries.push_back(std::move(e));
    }
  }
  // liblhasa reads any other file as an empty archive, and a damaged one
  // as one that ends early: no entries is no listing.
  if (entries.empty()) return Failed("liblhasa finds no LHA headers");
  std::optional<std::size_t> chosen = ChooseMember(entries, member);
  if (!chosen) return {ReadStatus::kNotFound, {}, "no " + std::string(member) + " in archive"};
  const Entry& want = entries[*chosen];

  if (want.size <= kMaxMemberBytes) {
    Pass pass(blocks);
    LHAFileHeader* header = pass.ok() ? pass.At(want.index) : nullptr;
    if (header == nullptr || NameOf(header) != want.name)
      return Failed("archive changed while reading");
    if (!lha_reader_check(pass.reader(), nullptr, nullptr))
      return Failed(want.name + " is damaged (liblhasa CRC check failed)");
  }

  Pass pass(blocks);
  LHAFileHeader* header = pass.ok() ? pass.At(want.index) : nullptr;
  if (header == nullptr || NameOf(header) != want.name) return Failed("archive changed while reading");
  std::string data;
  char buf[65536];
  while (data.size() < kMaxMemberBytes) {
    const std::size_t room = kMaxMemberBytes - data.size();
    const std::size_t got = lha_reader_read(pass.reader(), buf, room < sizeof buf ? room : sizeof buf);
    if (got == 0) break;
    data.append(buf, got);
  }
  if (!SizeMatches(want, data.size(), kMaxMemberBytes))
    return Failed("size of " + want.name + " from liblhasa does not match the listing");
  return {ReadStatus::kOk, std::move(data), {}};
}

}  // namespace diz::unarc
