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
#include "unarchiver/seven_zip_header.h"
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
  std::string stream_error;     // why the decoded stream failed, when it did
  bool stream_refused = false;  // for good (its window, the budget)
};

la_ssize_t ReadBlock(archive* a, void* data, const void** buffer) {
  Source& s = *static_cast<Source*>(data);
  std::size_t count = 0;
  if (s.decoded != nullptr) {
    std::string error;
    *buffer = s.decoded->Next(&count, &error);
    if (*buffer == nullptr) {
      s.stream_error = error;
      s.stream_refused = s.decoded->refused();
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

// The first bytes of the archive, for the stream a tar comes in.
std::string_view HeadOf(ArchiveBlocks& blocks, bool* readable) {
  std::size_t count = 0;
  const char* head = blocks.At(0, &count);
  *readable = head != nullptr;
  return head != nullptr ? std::string_view(head, count) : std::string_view();
}

// Why a read of today's kinds failed: the decoded stream when it did
// (libarchive tells only that the tar ended early), the budget when it is
// spent, else what libarchive says. A stream that refused its window, or a
// budget spent, is the end of every try.
ReadResult DamagedRead(archive* a, const Source& source, const LibarchiveWork& work, const std::string& where) {
  if (!source.stream_error.empty()) {
    ReadResult r = Failed(source.stream_refused ? readers::Failure::kUnsupported : readers::Failure::kDamaged,
                          source.stream_error);
    if (work.over_budget()) r.kind = readers::Failure::kDamaged;
    r.conclusive = source.stream_refused;
    return r;
  }
  if (work.over_budget()) return Conclusive(readers::Failure::kDamaged, LibarchiveWork::Detail(where));
  const char* says = a != nullptr ? archive_error_string(a) : nullptr;
  return Failed(readers::Failure::kDamaged, says != nullptr ? says : "unknown error");
}

// A tar, plain or in its compressed stream, in one pass to the end of the
// stream, as tar itself reads it: the stream is decoded once, every header
// is read and checked (its sum), and the whole stream meets its check. The
// entries the choice may still pick are read as they come, the rest is
// passed over (for a compressed stream, decoded and thrown away).
ReadResult ReadTar(const ArchiveFile& archive, std::string_view member) {
  ArchiveBlocks blocks(archive);
  Source source;
  source.blocks = &blocks;
  source.path = &archive.path;
  bool readable = false;
  const Stream stream = StreamOf(HeadOf(blocks, &readable));
  if (!readable) return Failed(readers::Failure::kUnreadable, "cannot read " + archive.path);
  LibarchiveWork work(archive.size);
  const std::unique_ptr<DecodedStream> decoded = DecodeStream(stream, blocks, work);
  source.decoded = decoded.get();
  std::string reason;
  bool unrecognised = false;
  ArchivePtr a = Open(Format::kTar, &source, &reason, &unrecognised);
  if (!a) {
    if (!source.stream_error.empty()) return DamagedRead(nullptr, source, work, {});
    // A gzip, bzip2, xz or zstd stream that holds no tar is a file without
    // the member.
    if (unrecognised && stream != Stream::kNone)
      return {ReadStatus::kNotFound, {}, "no tar inside the compressed stream"};
    return Failed(reason);
  }
  std::map<std::size_t, std::string> kept;
  OnePassChoice choice(member);
  archive_entry* entry = nullptr;
  std::size_t position = 0;
  std::string name;
  int r;
  while ((r = NextHeader(a.get(), &entry)) == ARCHIVE_OK) {
    const Entry e = EntryOf(entry, position++);
    name = e.name;
    if (!work.Listed(entry)) return DamagedRead(a.get(), source, work, name);
    const bool keep = choice.Next(e);
    std::erase_if(kept, [&](const auto& k) { return !choice.StillWanted(k.first); });
    if (keep) {
      std::string data;
      if (!ReadCapped(a.get(), e, &data, &reason)) {
        if (!source.stream_error.empty()) return DamagedRead(a.get(), source, work, name);
        return Failed(reason);
      }
      kept[e.index] = std::move(data);
    }
    if (work.PassOver(a.get(), entry) != ARCHIVE_OK) return DamagedRead(a.get(), source, work, name);
  }
  if (r != ARCHIVE_EOF) return DamagedRead(a.get(), source, work, name);
  if (decoded && !DrainStream(*decoded, &reason)) {
    source.stream_error = reason;
    source.stream_refused = decoded->refused();
    return DamagedRead(a.get(), source, work, {});
  }
  const std::optional<std::size_t> chosen = choice.Chosen();
  if (!chosen) return {ReadStatus::kNotFound, {}, "no " + std::string(member) + " in archive"};
  auto found = kept.find(*chosen);
  if (found == kept.end()) return Failed("lost the data of the chosen entry");
  return {ReadStatus::kOk, std::move(found->second), {}};
}

// 7z, CAB and ISO 9660 keep their listing apart from the data (7z and CAB
// in headers, ISO in its directories), and check each member read against
// its CRC (7z) or the checksums of its data blocks (CAB). The listing is
// read first with nothing decoded, the choice made over the whole of it;
// then the chosen entry alone is read, which decodes only the part of its
// solid block before it. So nothing after the member is decoded, nor does
// damage there matter: as soon as a root FILE_ID.DIZ is listed (the first
// one wins, whatever follows), it is read at once and the listing ends.
ReadResult ReadSevenZipKind(const ArchiveFile& archive, std::string_view member) {
  ArchiveBlocks blocks(archive);
  Source source;
  source.blocks = &blocks;
  source.path = &archive.path;
  LibarchiveWork work(archive.size);  // both passes share it
  std::string reason;
  bool readable = false;
  if (IsSevenZipMark(HeadOf(blocks, &readable))) {
    // What a 7z's coders declare, which libarchive would allocate.
    ArchiveSource bytes(archive);
    const std::optional<std::uint64_t> window = SevenZipWindow(bytes, work.budget());
    if (work.over_budget()) return Conclusive(readers::Failure::kDamaged, LibarchiveWork::Detail("the header"));
    if (window && *window > readers::kMaxWindowBytes)
      return Conclusive(readers::Failure::kUnsupported, readers::WindowAbove(*window));
  }
  // Reads the entry just listed.
  auto read = [&](struct archive* a, const Entry& e) -> ReadResult {
    if (!work.BeginRead()) return DamagedRead(a, source, work, e.name);
    std::string data;
    if (!ReadCapped(a, e, &data, &reason)) return Failed(reason);
    return {ReadStatus::kOk, std::move(data), {}};
  };
  std::optional<std::size_t> chosen;
  {
    ArchivePtr a = Open(Format::kSevenZ, &source, &reason);
    if (!a) return Failed(reason);
    OnePassChoice choice(member);
    archive_entry* entry = nullptr;
    std::size_t position = 0;
    int r;
    while ((r = NextHeader(a.get(), &entry)) == ARCHIVE_OK) {
      const Entry e = EntryOf(entry, position++);
      if (!work.Listed(entry)) return DamagedRead(a.get(), source, work, e.name);
      choice.Next(e);
      if (choice.Settled()) return read(a.get(), e);
      if (work.PassOver(a.get(), entry) != ARCHIVE_OK) return DamagedRead(a.get(), source, work, e.name);
    }
    if (r != ARCHIVE_EOF) return DamagedRead(a.get(), source, work, {});
    chosen = choice.Chosen();
  }
  if (!chosen) return {ReadStatus::kNotFound, {}, "no " + std::string(member) + " in archive"};
  // Nothing was read in the listing: what it passed over is not decoded.
  work.NewPass();
  ArchivePtr a = Open(Format::kSevenZ, &source, &reason);
  if (!a) return Failed(reason);
  archive_entry* entry = nullptr;
  for (std::size_t i = 0;; ++i) {
    if (NextHeader(a.get(), &entry) != ARCHIVE_OK) return DamagedRead(a.get(), source, work, {});
    if (i == *chosen) break;
    if (work.PassOver(a.get(), entry) != ARCHIVE_OK) return DamagedRead(a.get(), source, work, NameOf(entry));
  }
  return read(a.get(), EntryOf(entry, *chosen));
}

}  // namespace

ReadResult ReadWithLibarchive(Format format, const ArchiveFile& archive, std::string_view member) {
  if (archive.file == nullptr) return Failed(kCannotOpenArchive);
  const diz::SteadyTimeZone zone;
  if (format == Format::kTar) return ReadTar(archive, member);
  if (format == Format::kSevenZ) return ReadSevenZipKind(archive, member);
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
