#include "unarchiver/libarchive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <vector>

#include "host/unarc_host.h"
#include "unarchiver/member.h"
#include "unarchiver/rar_crc.h"

namespace diz::unarc {
namespace {

using ArchivePtr = std::unique_ptr<archive, int (*)(archive*)>;

std::string ErrorOf(archive* a, const std::string& what) {
  const char* msg = archive_error_string(a);
  return what + ": " + (msg != nullptr ? msg : "unknown error");
}

// A reader with only the one format enabled, opened on the file or on its
// bytes.
ArchivePtr Open(Format format, const std::string& path, const std::string* bytes, std::string* reason) {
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
  const int opened = bytes != nullptr ? archive_read_open_memory(a.get(), bytes->data(), bytes->size())
                                      : archive_read_open_filename(a.get(), path.c_str(), 65536);
  if (opened != ARCHIVE_OK) {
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

}  // namespace

ReadResult ReadWithLibarchive(Format format, const std::string& path, const std::string* bytes,
                              std::string_view member) {
  const diz::SteadyTimeZone zone;
  std::string reason;
  std::vector<Entry> entries;
  {
    ArchivePtr a = Open(format, path, bytes, &reason);
    if (!a) return Failed(reason);
    archive_entry* entry = nullptr;
    int r;
    while ((r = NextHeader(a.get(), &entry)) == ARCHIVE_OK) {
      Entry e;
      e.name = NameOf(entry);
      e.regular = archive_entry_filetype(entry) == AE_IFREG;
      e.size_known = archive_entry_size_is_set(entry) != 0;
      e.size = e.size_known ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
      e.index = entries.size();
      entries.push_back(std::move(e));
      if (archive_read_data_skip(a.get()) != ARCHIVE_OK)
        return Failed(ErrorOf(a.get(), "damaged archive"));
    }
    if (r != ARCHIVE_EOF) return Failed(ErrorOf(a.get(), "damaged archive"));
  }
  std::optional<std::size_t> chosen = ChooseMember(entries, member);
  if (!chosen) return {ReadStatus::kNotFound, {}, "no " + std::string(member) + " in archive"};
  const Entry& want = entries[*chosen];

  // Second pass: walk to the chosen entry by position and decode it alone.
  ArchivePtr a = Open(format, path, bytes, &reason);
  if (!a) return Failed(reason);
  archive_entry* entry = nullptr;
  for (std::size_t i = 0; i <= want.index; ++i) {
    if (NextHeader(a.get(), &entry) != ARCHIVE_OK)
      return Failed(ErrorOf(a.get(), "damaged archive"));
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
    std::optional<std::vector<std::uint32_t>> crcs = bytes != nullptr ? RarFileCrcsOf(*bytes) : RarFileCrcs(path);
    if (!crcs || crcs->size() != entries.size())
      return Failed("cannot find the CRC of " + want.name);
    if ((*crcs)[want.index] != Crc32Of(data)) return Failed(want.name + ": CRC error");
  }
  return {ReadStatus::kOk, std::move(data), {}};
}

}  // namespace diz::unarc
