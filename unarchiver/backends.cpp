/*
 * Chooses the readers for an archive format and runs them in order. BackendsFor builds a list of
 * names and closures, which keep their own copy of the format because they outlive the call that
 * made them. ReadMember then calls them one by one on the same archive until one settles the
 * matter.
 */
#include "unarchiver/backends.h"

#include "unarchiver/lha_reader.h"
#include "unarchiver/libarchive_reader.h"
#include "unarchiver/own_readers.h"
#include "unarchiver/member.h"
#include "unarchiver/seven_zip.h"
#include "unarchiver/seven_zip_library.h"
#include "unarchiver/sevenzip_reader.h"
#include "unarchiver/unar_reader.h"
#include "unarchiver/unzip_reader.h"

namespace diz::unarc {
namespace {

#if !defined(DIZ_SEVENZIP_ONLY)
Backend InProcess(Format format) {
  return {"libarchive", [format](const ArchiveFile& archive, std::string_view member) {
            return ReadWithLibarchive(format, archive, member);
          }};
}

// A back-end program, which gets the archive's path.
Backend ByPath(std::string name, ReadResult (*read)(const std::string&, std::string_view)) {
  return {std::move(name),
          [read](const ArchiveFile& archive, std::string_view member) { return read(archive.path, member); }};
}
#endif

// 7-Zip: on Windows its library in this process where it loads, else (and
// elsewhere) its program.
Backend SevenZip(Format format) {
  return {kSevenZipName, [format](const ArchiveFile& archive, std::string_view member) {
            // ArchiveSource dereferences the file when it is built, so an archive that could not
            // be opened must skip the library and go straight to the program.
            if (archive.file != nullptr) {
              ArchiveSource source(archive);
              std::string why;
              std::optional<readers::Result> read;
              if (PlacementOf(format) == Placement::kTopFolder) {
                read = ReadTodaysWithSevenZipLibrary(format, source, member, &why);
              } else {
                const readers::Request request{StandInChooser(member), kMaxMemberBytes};
                read = ReadWithSevenZipLibrary(SevenZipHandler(format), source, request, &why);
              }
              // Whatever result the library gives is final here, a failure included; only when it
              // gives none does the program get its turn.
              if (read) return FromReaderResult(std::move(*read));
            }
            return ReadWithSevenZip(format, archive, member);
          }};
}

#if !defined(DIZ_SEVENZIP_ONLY)
Backend Unar(Format format) {
  return {"unar", [format](const ArchiveFile& archive, std::string_view member) {
            return ReadWithUnar(format, archive.path, member);
          }};
}
#endif

}  // namespace

std::vector<Backend> BackendsFor(Format format) {
  // A reader of our own is used alone: the switch below is then not reached and there is no
  // fallback.
  if (std::optional<Backend> own = OwnReaderFor(format)) return {*own};
  switch (format) {
#if defined(DIZ_SEVENZIP_ONLY)
    // The Windows build: 7-Zip reads ZIP, LHA, ARJ and RAR, and today's
    // kinds.
    case Format::kZip:
    case Format::kLha:
    case Format::kArj:
    case Format::kRar:
    case Format::kSevenZ:
    case Format::kTar:
      return {SevenZip(format)};
#else
    case Format::kZip:
      return {InProcess(format), SevenZip(format), ByPath("unzip", ReadWithUnzip)};
    case Format::kLha:
      return {InProcess(format), {"liblhasa", ReadWithLhasa}};
    case Format::kRar:
      return {InProcess(format), Unar(format)};
    case Format::kArj:
      return {SevenZip(format), Unar(format)};
    // 7-Zip after libarchive: the 7z methods libarchive lacks.
    case Format::kSevenZ:
      return {InProcess(format), SevenZip(format)};
    case Format::kTar:
      return {InProcess(format)};
#endif
    default:
      return {};
  }
}

ReadResult ReadMember(const std::vector<Backend>& backends, const ArchiveFile& archive,
                      std::string_view member) {
  if (backends.empty()) return Failed("no reader for this format on this system");
  ReadResult first;  // the first failure that tells why
  for (const Backend& backend : backends) {
    ReadResult r = backend.read(archive, member);
    // A failure marked conclusive ends the search just as a success does.
    if (r.status != ReadStatus::kFailed || r.conclusive) return r;
    // The earliest failure with a reason or kind is kept: if libarchive explains itself and 7-Zip
    // then fails too, libarchive's reason is reported. While none has explained itself, each new
    // failure replaces the one before, so the last is returned.
    if (first.reason.empty() && !first.kind) first = std::move(r);
  }
  return first;
}

}  // namespace diz::unarc
