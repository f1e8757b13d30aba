/*
 * Supplies the back ends for formats that are read inside this process. OwnReaderFor finds the
 * format's reader and wraps it in a Backend; when that is called, ReadOwn builds the request, with
 * the dictionary for UC2, and ReadWith runs the reader over the opened archive and converts its
 * answer to a ReadResult. The dictionary is loaded at the first UC2 read and shared by later ones.
 */
#include "unarchiver/own_readers.h"

#include <optional>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/unarc_host.h"
#include "readers/ace.h"
#include "readers/arc.h"
#include "readers/dwc.h"
#include "readers/reader.h"
#include "readers/sqz.h"
#include "readers/uc2.h"
#include "readers/zoo.h"
#include "text/text.h"
#include "unarchiver/data_file.h"
#include "unarchiver/member.h"

namespace diz::unarc {

namespace {

ReadResult ReadWith(const ArchiveFile& archive, readers::FormatReader read, const readers::Request& request) {
  // The archive was opened by the caller, so a failed opening shows up here as a null file.
  if (archive.file == nullptr) return Failed(kCannotOpenArchive);
  ArchiveSource source(archive);
  return FromReaderResult(read(source, request));
}

// The super master, read from beside the stand-in and checked, once per
// process.
const std::optional<std::string>& SuperMaster() {
  // A failure is kept too: when the file is missing or does not pass the check, later calls get
  // nullopt without another look at the disk.
  static const std::optional<std::string> bytes = []() -> std::optional<std::string> {
    std::optional<std::string> data =
        ReadDataFile(OwnCodeDirectory(), kSuperMasterName, 2 * readers::kUc2SuperMasterSize);
    if (!data || !readers::IsSuperMaster(*data)) return std::nullopt;
    return data;
  }();
  return bytes;
}

// A reader of our own, and whether it needs UC2's dictionary.
struct OwnReader {
  const char* name;
  readers::FormatReader read;
  bool dictionary = false;
};

std::optional<OwnReader> OwnReaderOf(Format format) {
  switch (format) {
    case Format::kArc:
    case Format::kPak: return OwnReader{"ARC reader", readers::ReadArc};
    case Format::kZoo: return OwnReader{"ZOO reader", readers::ReadZoo};
    case Format::kAce: return OwnReader{"ACE reader", readers::ReadAce};
    case Format::kSqz: return OwnReader{"SQZ reader", readers::ReadSqz};
    case Format::kDwc: return OwnReader{"DWC reader", readers::ReadDwc};
    case Format::kUc: return OwnReader{"UC2 reader", readers::ReadUc2, true};
    default: return std::nullopt;
  }
}

// Reads member with reader, handing it UC2's dictionary when it needs
// one: without the dictionary, no UC2 archive is read.
ReadResult ReadOwn(const OwnReader& reader, const ArchiveFile& archive, std::string_view member) {
  // StandInChooser is left at kAnyFolder, which suits the DOS formats handled here.
  readers::Request request{StandInChooser(member), kMaxMemberBytes};
  if (reader.dictionary) {
    const std::optional<std::string>& super_master = SuperMaster();
    if (!super_master) {
      return Failed(std::string("the UC2 dictionary ") + kSuperMasterName +
                    " beside the stand-in is missing or damaged");
    }
    request.dictionary = *super_master;
  }
  return ReadWith(archive, reader.read, request);
}

}  // namespace

std::optional<Backend> OwnReaderFor(Format format) {
  std::optional<OwnReader> reader = OwnReaderOf(format);
  if (!reader) return std::nullopt;
  // The lambda holds its own copy of the OwnReader, because the local one is gone by the time the
  // back end is called.
  return Backend{reader->name, [own = *reader](const ArchiveFile& archive, std::string_view member) {
                   return ReadOwn(own, archive, member);
                 }};
}

}  // namespace diz::unarc
