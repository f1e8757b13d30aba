#include "unarchiver/libarchive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "host/unarc_host.h"
#include "unarchiver/archive_blocks.h"
#include "unarchiver/libarchive_work.h"
#include "unarchiver/member.h"
#include "unarchiver/rar_crc.h"

namespace diz::unarc {
namespace {

using ArchivePtr = std::unique_ptr<archive, int (*)(archive*)>;

std::string ErrorOf(archive* a, const std::string& what) {
  const char* msg = archive_error_string(a);
  return what + ": " + (msg != nullptr ? msg : "unknown error");
}

// The archive as libarchive reads it here: through the kept blocks, at
// the position its callbacks move.
struct Source {
  ArchiveBlocks* blocks = nullptr;
  const std::string* path = nullptr;  // for messages
  std::int64_t position = 0;
  bool can_skip = true;
};

la_ssize_t ReadBlock(archive* a, void* data, const void** buffer) {
  Source& s = *static_cast<Source*>(data);
  std::size_t count = 0;
  *buffer = s.blocks->At(static_cast<std::uint64_t>(s.position), &count);
  if (*buffer == nullptr) {
    archive_set_error(a, EIO, "Error reading '%s'", s.path->c_str());
    return ARCHIVE_FATAL;
  }
  s.position += static_cast<std::int64_t>(count);
  return static_cast<la_ssize_t>(count);
}

la_int64_t SeekTo(archive* a, void* data, la_int64_t offset, int whence) {
  Source& s = *static_cast<Source*>(data);
  std::int64_t base = whence == SEEK_SET ? 0
                      : whence == SEEK_CUR ? s.position
                                           : static_cast<std::int64_t>(s.blocks->size());
  if (offset > 0 && base > INT64_MAX - offset) base = -1;
  else base += offset;
  if (base < 0) {
    archive_set_error(a, EINVAL, "Error seeking in '%s'", s.path->c_str());
    return ARCHIVE_FATAL;
  }
  s.position = base;
  return base;
}

// As libarchive's own reader of a named file skips: never past the end,
// and after a skip it refused none at all, the bytes being read instead.
la_int64_t Skip(archive*, void* data, la_int64_t request) {
  Source& s = *static_cast<Source*>(data);
  const std::int64_t size = static_cast<std::int64_t>(s.blocks->size());
  if (!s.can_skip || request < 0) return 0;
  if (s.position >= size || request > size - s.position) {
    s.can_skip = false;
    return 0;
  }
  s.position += request;
  return request;
}

// A reader with only the one format enabled, opened on the file.
ArchivePtr Open(Format format, Source* source, std::string* reason) {
  ArchivePtr a(archive_read_new(), archive_read_free);
  if (!a) {
    *reason = "out of memory";
    return a;
  }
  int r = ARCHIVE_FATAL;
  switch (format) {
    case Format::kZip: r = archive_read_support_format_zip(a.get()); break;
    case Format::kLha: r = archive_read_support_format_lha(a.get()); break;
    case Format::kRar: r = archive_read_support_format_rar(a.get()); break;
    default: break;
  }
  if (r != ARCHIVE_OK) {
    *reason = "libarchive does not read this format";
    return ArchivePtr(nullptr, archive_read_free);
  }
  source->position = 0;
  source->can_skip = true;
  archive_read_set_read_callback(a.get(), ReadBlock);
  archive_read_set_seek_callback(a.get(), SeekTo);
  archive_read_set_skip_callback(a.get(), Skip);
  archive_read_set_callback_data(a.get(), source);
  if (archive_read_open1(a.get()) != ARCHIVE_OK) {
    *reason = ErrorOf(a.get(), "cannot open archive");
    return ArchivePtr(nullptr, archive_read_free);
  }
  return a;
}

// Reads the next header; warnings (such as a name in an unknown charset)
// still give a usable entry.
int NextHeader(archive* a, archive_entry** entry) {
  int r = archive_read_next_header(a, entry);
  return r == ARCHIVE_WARN ? ARCHIVE_OK : r;
}

std::string NameOf(archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  return name != nullptr ? name : "";
}

// The first pass: every entry's name, kind and size, in archive order.
// False with the reason when the archive cannot be listed.
bool ListEntries(Format format, Source* source, LibarchiveWork& work, std::vector<Entry>* entries,
                 std::string* reason) {
  ArchivePtr a = Open(format, source, reason);
  if (!a) return false;
  archive_entry* entry = nullptr;
  int r;
  while ((r = NextHeader(a.get(), &entry)) == ARCHIVE_OK) {
    Entry e;
    e.name = NameOf(entry);
    e.regular = archive_entry_filetype(entry) == AE_IFREG;
    e.size_known = archive_entry_size_is_set(entry) != 0;
    e.size = e.size_known ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
    e.index = entries->size();
    entries->push_back(std::move(e));
    if (work.PassOver(a.get(), entry) != ARCHIVE_OK) {
      if (work.over_budget()) {
        *reason = LibarchiveWork::Detail(entries->back().name);
        return false;
      }
      break;
    }
  }
  if (r == ARCHIVE_EOF) return true;
  *reason = ErrorOf(a.get(), "damaged archive");
  return false;
}

}  // namespace

ReadResult ReadWithLibarchive(Format format, const ArchiveFile& archive, std::string_view member) {
  if (archive.file == nullptr) return Failed(kCannotOpenArchive);
  const diz::SteadyTimeZone zone;
  ArchiveBlocks blocks(archive);
  Source source;
  source.blocks = &blocks;
  source.path = &archive.path;
  std::string reason;
  std::vector<Entry> entries;
  LibarchiveWork work(archive.size);  // both passes share it
  if (!ListEntries(format, &source, work, &entries, &reason))
    return work.over_budget() ? Failed(readers::Failure::kDamaged, reason) : Failed(reason);
  std::optional<std::size_t> chosen = ChooseMember(entries, member);
  if (!chosen) return {ReadStatus::kNotFound, {}, "no " + std::string(member) + " in archive"};
  const Entry& want = entries[*chosen];

  // Second pass: walk to the chosen entry by position and decode it alone.
  ArchivePtr a = Open(format, &source, &reason);
  if (!a) return Failed(reason);
  archive_entry* entry = nullptr;
  for (std::size_t i = 0; i <= want.index; ++i) {
    if (NextHeader(a.get(), &entry) != ARCHIVE_OK)
      return Failed(ErrorOf(a.get(), "damaged archive"));
    if (i == want.index) break;
    if (work.PassOver(a.get(), entry) != ARCHIVE_OK) {
      if (work.over_budget()) return Failed(readers::Failure::kDamaged, LibarchiveWork::Detail(NameOf(entry)));
      return Failed(ErrorOf(a.get(), "damaged archive"));
    }
  }
  if (NameOf(entry) != want.name) return Failed("archive changed while reading");
  std::string data;
  char buf[65536];
  for (;;) {
    la_ssize_t got = archive_read_data(a.get(), buf, sizeof buf);
    if (got < 0) return Failed(ErrorOf(a.get(), "cannot extract " + want.name));
    if (got == 0) break;
    std::size_t room = kMaxMemberBytes - data.size();
    if (static_cast<std::size_t>(got) >= room) {
      data.append(buf, room);
      // Past the cap nothing more is read: what is kept is the first MiB.
      if (static_cast<std::size_t>(got) > room || want.size > kMaxMemberBytes) break;
    } else {
      data.append(buf, static_cast<std::size_t>(got));
    }
  }
  if (!SizeMatches(want, data.size(), kMaxMemberBytes))
    return Failed("size of " + want.name + " does not match the listing");
  if (format == Format::kRar && data.size() < kMaxMemberBytes) {
    // A file of less than a block is all in the kept block.
    const std::optional<std::string_view> whole = blocks.Whole();
    std::optional<std::vector<std::uint32_t>> crcs = whole ? RarFileCrcsOf(*whole) : RarFileCrcs(blocks);
    if (!crcs || crcs->size() != entries.size())
      return Failed("cannot find the CRC of " + want.name);
    if ((*crcs)[want.index] != Crc32Of(data)) return Failed(want.name + ": CRC error");
  }
  return {ReadStatus::kOk, std::move(data), {}};
}

}  // namespace diz::unarc
