#include "unarchiver/libarchive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "host/unarc_host.h"
#include "unarchiver/archive_blocks.h"
#include "unarchiver/decoded_stream.h"
#include "unarchiver/libarchive_work.h"
#include "unarchiver/member.h"
#include "unarchiver/rar_crc.h"
#include "unarchiver/signatures.h"

namespace diz::unarc {
namespace {

using ArchivePtr = std::unique_ptr<archive, int (*)(archive*)>;

std::string ErrorOf(archive* a, const std::string& what) {
  const char* msg = archive_error_string(a);
  return what + ": " + (msg != nullptr ? msg : "unknown error");
}

// The archive as libarchive reads it here: through the kept blocks, at
// the position its callbacks move; or, for a tar in a compressed stream,
// the stream decoded, which is read in order.
struct Source {
  ArchiveBlocks* blocks = nullptr;
  const std::string* path = nullptr;  // for messages
  std::int64_t position = 0;
  bool can_skip = true;
  DecodedStream* decoded = nullptr;
  std::string stream_error;  // why the decoded stream failed, when it did
};

la_ssize_t ReadBlock(archive* a, void* data, const void** buffer) {
  Source& s = *static_cast<Source*>(data);
  std::size_t count = 0;
  if (s.decoded != nullptr) {
    std::string error;
    *buffer = s.decoded->Next(&count, &error);
    if (*buffer == nullptr) {
      s.stream_error = error;
      archive_set_error(a, EIO, "Error reading '%s': %s", s.path->c_str(), error.c_str());
      return ARCHIVE_FATAL;
    }
    return static_cast<la_ssize_t>(count);
  }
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

// What libarchive is to read for the format: one format, for UN7Z the
// three it stands for, for UNTAR the tar (its stream decoded before it).
// ARCHIVE_OK when all of them are there.
int Support(archive* a, Format format) {
  switch (format) {
    case Format::kZip: return archive_read_support_format_zip(a);
    case Format::kLha: return archive_read_support_format_lha(a);
    case Format::kRar: return archive_read_support_format_rar(a);
    case Format::kSevenZ:
      for (int (*support)(archive*) : {archive_read_support_format_7zip, archive_read_support_format_cab,
                                       archive_read_support_format_iso9660})
        if (support(a) != ARCHIVE_OK) return ARCHIVE_FATAL;
      // An ISO's names come from Joliet, else ISO 9660 itself, as 7-Zip
      // reads them: Rock Ridge is not read, whose continuation areas a
      // crafted image can chain back on themselves, which this libarchive
      // (3.6) follows for ever without reading the file again. (Its links
      // then read as empty files.)
      return archive_read_set_format_option(a, "iso9660", "rockridge", nullptr);
    case Format::kTar: return archive_read_support_format_tar(a);
    default: return ARCHIVE_FATAL;
  }
}

// The filter of a compressed stream other than gzip; a filter that would
// run an outside program (ARCHIVE_WARN) is not taken.
int SupportFilter(archive* a, Stream stream) {
  switch (stream) {
    case Stream::kBzip2: return archive_read_support_filter_bzip2(a);
    case Stream::kXz: return archive_read_support_filter_xz(a);
    case Stream::kZstd: return archive_read_support_filter_zstd(a);
    default: return ARCHIVE_FATAL;
  }
}

// A reader with only the format's formats enabled, opened on the file.
// *unrecognised tells when the open failed because no format enabled
// knows the data.
ArchivePtr Open(Format format, Source* source, std::string* reason, bool* unrecognised = nullptr) {
  if (unrecognised != nullptr) *unrecognised = false;
  ArchivePtr a(archive_read_new(), archive_read_free);
  if (!a) {
    *reason = "out of memory";
    return a;
  }
  if (Support(a.get(), format) != ARCHIVE_OK) {
    *reason = "libarchive does not read this format";
    return ArchivePtr(nullptr, archive_read_free);
  }
  source->position = 0;
  source->can_skip = true;
  archive_read_set_read_callback(a.get(), ReadBlock);
  if (source->decoded == nullptr) {
    archive_read_set_seek_callback(a.get(), SeekTo);
    archive_read_set_skip_callback(a.get(), Skip);
  }
  archive_read_set_callback_data(a.get(), source);
  if (archive_read_open1(a.get()) != ARCHIVE_OK) {
    *reason = ErrorOf(a.get(), "cannot open archive");
    // libarchive's code for "Unrecognized archive format" on this host.
    if (unrecognised != nullptr) *unrecognised = archive_errno(a.get()) == EILSEQ;
    return ArchivePtr(nullptr, archive_read_free);
  }
  return a;
}

// A bzip2, xz or zstd stream as libarchive's filter decodes it (each
// checks the stream), handed on as one raw entry of data.
class FilterStream final : public DecodedStream {
 public:
  FilterStream(ArchiveBlocks& blocks, const std::string& path, Stream stream) : a_(archive_read_new(), archive_read_free) {
    source_.blocks = &blocks;
    source_.path = &path;
    if (!a_ || SupportFilter(a_.get(), stream) != ARCHIVE_OK || archive_read_support_format_raw(a_.get()) != ARCHIVE_OK) {
      error_ = "libarchive does not read this stream";
      return;
    }
    archive_read_set_read_callback(a_.get(), ReadBlock);
    archive_read_set_seek_callback(a_.get(), SeekTo);
    archive_read_set_skip_callback(a_.get(), Skip);
    archive_read_set_callback_data(a_.get(), &source_);
    archive_entry* entry = nullptr;
    if (archive_read_open1(a_.get()) != ARCHIVE_OK || archive_read_next_header(a_.get(), &entry) != ARCHIVE_OK)
      error_ = Said();
  }

  const char* Next(std::size_t* count, std::string* error) override {
    *count = 0;
    if (!error_.empty()) {
      *error = error_;
      return nullptr;
    }
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(a_.get(), &block, &size, &offset);
    if (r == ARCHIVE_EOF) return "";
    if (r != ARCHIVE_OK) {
      *error = error_ = Said();
      return nullptr;
    }
    *count = size;
    return static_cast<const char*>(block);
  }

 private:
  std::string Said() const {
    const char* says = archive_error_string(a_.get());
    return says != nullptr ? says : "damaged stream";
  }

  ArchivePtr a_;
  Source source_;
  std::string error_;
};

// The decoded stream after the tar's end (its padding, whatever else it
// holds), read to the stream's end and thrown away: the stream's check
// is made there. False with the reason when it fails.
bool DrainStream(DecodedStream& stream, std::string* reason) {
  std::size_t count = 0;
  do {
    if (stream.Next(&count, reason) == nullptr) return false;
  } while (count != 0);
  return true;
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

// An entry as the listing holds it, at position index. A hard link (a tar
// entry that names another one's data) is no member.
Entry EntryOf(archive_entry* entry, std::size_t index) {
  Entry e;
  e.name = NameOf(entry);
  e.regular = archive_entry_filetype(entry) == AE_IFREG && archive_entry_hardlink(entry) == nullptr;
  e.folder = archive_entry_filetype(entry) == AE_IFDIR;
  e.size_known = archive_entry_size_is_set(entry) != 0;
  e.size = e.size_known ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
  e.index = index;
  return e;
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
    entries->push_back(EntryOf(entry, entries->size()));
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

// The data of the entry just read, up to the cap: past it nothing more is
// read. False with the reason when it cannot be decoded or its size is
// not the listed one.
bool ReadCapped(archive* a, const Entry& want, std::string* data, std::string* reason) {
  data->clear();
  char buf[65536];
  for (;;) {
    la_ssize_t got = archive_read_data(a, buf, sizeof buf);
    if (got < 0) {
      *reason = ErrorOf(a, "cannot extract " + want.name);
      return false;
    }
    if (got == 0) break;
    std::size_t room = kMaxMemberBytes - data->size();
    if (static_cast<std::size_t>(got) >= room) {
      data->append(buf, room);
      if (static_cast<std::size_t>(got) > room || want.size > kMaxMemberBytes) break;
    } else {
      data->append(buf, static_cast<std::size_t>(got));
    }
  }
  if (SizeMatches(want, data->size(), kMaxMemberBytes)) return true;
  *reason = "size of " + want.name + " does not match the listing";
  return false;
}

// The most entries a listing of an archive of this size may give: 4,096,
// and one more for every 64 bytes of the archive, so that the work of a
// listing follows the archive's size and a listing without end (an ISO
// directory that holds itself, over and over) ends as damaged.
std::uint64_t MostEntries(std::uint64_t archive_size) { return 4096 + archive_size / 64; }

// Today's archives (7z, CAB, ISO, tar in its streams) in one pass to
// their end, so that a compressed tar is decoded once, every header is
// read and checked (tar's sums, CAB's checksums), and the whole of a
// compressed stream meets its check: the entries the choice may still
// pick are read as they come (7z checks each one read against its CRC),
// the rest is discarded.
ReadResult ReadInOnePass(Format format, const ArchiveFile& archive, std::string_view member) {
  ArchiveBlocks blocks(archive);
  Source source;
  source.blocks = &blocks;
  source.path = &archive.path;
  std::size_t count = 0;
  const char* head = blocks.At(0, &count);
  if (head == nullptr) return Failed(readers::Failure::kUnreadable, "cannot read " + archive.path);
  const Stream stream = format == Format::kTar ? StreamOf(std::string_view(head, count)) : Stream::kNone;
  // The stream decoded before libarchive reads the tar: gzip by zlib, as
  // libarchive does not check it; the others by libarchive's filters.
  std::unique_ptr<DecodedStream> decoded;
  if (stream == Stream::kGzip) decoded = std::make_unique<GzipStream>(blocks);
  else if (stream != Stream::kNone) decoded = std::make_unique<FilterStream>(blocks, archive.path, stream);
  source.decoded = decoded.get();
  std::string reason;
  bool unrecognised = false;
  // What went wrong: the decoded stream when it failed (libarchive tells
  // only that the tar ended early), else what libarchive says.
  auto damaged = [&](struct archive* a) {
    const char* says = archive_error_string(a);
    return Failed(readers::Failure::kDamaged, !source.stream_error.empty() ? source.stream_error
                                              : says != nullptr               ? says
                                                                              : "unknown error");
  };
  ArchivePtr a = Open(format, &source, &reason, &unrecognised);
  if (!a) {
    if (!source.stream_error.empty()) return Failed(readers::Failure::kDamaged, source.stream_error);
    // A gzip, bzip2, xz or zstd stream that holds no tar is a file without
    // the member.
    if (unrecognised && stream != Stream::kNone)
      return {ReadStatus::kNotFound, {}, "no tar inside the compressed stream"};
    return Failed(reason);
  }
  std::vector<Entry> entries;
  std::map<std::size_t, std::string> kept;
  OnePassChoice choice(member);
  LibarchiveWork work(archive.size);
  archive_entry* entry = nullptr;
  const std::uint64_t most_entries = MostEntries(archive.size);
  int r;
  while ((r = NextHeader(a.get(), &entry)) == ARCHIVE_OK) {
    if (entries.size() >= most_entries)
      return Failed(readers::Failure::kDamaged, "more entries than an archive of its size holds");
    entries.push_back(EntryOf(entry, entries.size()));
    const Entry& e = entries.back();
    const bool keep = choice.Next(e);
    std::erase_if(kept, [&](const auto& k) { return !choice.StillWanted(k.first); });
    if (keep) {
      std::string data;
      if (!ReadCapped(a.get(), e, &data, &reason)) {
        if (!source.stream_error.empty()) return damaged(a.get());
        return Failed(reason);
      }
      kept[e.index] = std::move(data);
    }
    if (work.PassOver(a.get(), entry) != ARCHIVE_OK) {
      if (work.over_budget()) return Failed(readers::Failure::kDamaged, LibarchiveWork::Detail(e.name));
      return damaged(a.get());
    }
  }
  if (r != ARCHIVE_EOF) return damaged(a.get());
  if (decoded && !DrainStream(*decoded, &reason)) return Failed(readers::Failure::kDamaged, reason);
  std::optional<std::size_t> chosen = ChooseMember(entries, member, Placement::kTopFolder);
  if (!chosen) return {ReadStatus::kNotFound, {}, "no " + std::string(member) + " in archive"};
  auto found = kept.find(*chosen);
  if (found == kept.end()) return Failed("lost the data of " + entries[*chosen].name);
  return {ReadStatus::kOk, std::move(found->second), {}};
}

}  // namespace

ReadResult ReadWithLibarchive(Format format, const ArchiveFile& archive, std::string_view member) {
  if (archive.file == nullptr) return Failed(kCannotOpenArchive);
  const diz::SteadyTimeZone zone;
  if (PlacementOf(format) == Placement::kTopFolder) return ReadInOnePass(format, archive, member);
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
  if (!ReadCapped(a.get(), want, &data, &reason)) return Failed(reason);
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
