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

// The archive the stand-in opened, read at positions.
class SeamSource final : public readers::Source {
 public:
  explicit SeamSource(const ArchiveFile& archive) : file_(*archive.file), size_(archive.size) {}
  std::uint64_t size() const override { return size_; }
  bool ReadAt(std::uint64_t position, char* buffer, std::size_t size) override {
    std::size_t got = 0;
    return file_.Read(position, buffer, size, &got) == kOk && got == size;
  }

 private:
  diz::File& file_;
  std::uint64_t size_;
};

// The member the stand-in's rules choose among a reader's entries.
readers::Chooser ChooserFor(std::string_view member) {
  return [wanted = std::string(member)](const std::vector<readers::Entry>& entries) {
    std::vector<Entry> listed;
    listed.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const readers::Entry& e = entries[i];
      listed.push_back({e.name, e.regular, e.size, e.size_known, i});
    }
    return ChooseMember(listed, wanted);
  };
}

ReadResult ResultOf(readers::Result result) {
  switch (result.status) {
    case readers::Status::kOk: return {ReadStatus::kOk, std::move(result.data), {}};
    case readers::Status::kNotFound: return {ReadStatus::kNotFound, {}, {}};
    case readers::Status::kFailed: break;
  }
  return Failed(result.failure, std::move(result.detail));
}

ReadResult ReadWith(const ArchiveFile& archive, readers::FormatReader read, const readers::Request& request) {
  if (archive.file == nullptr) return Failed(kCannotOpenArchive);
  SeamSource source(archive);
  return ResultOf(read(source, request));
}

// The super master, read from beside the stand-in and checked, once per
// process.
const std::optional<std::string>& SuperMaster() {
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
  readers::Request request{ChooserFor(member), kMaxMemberBytes};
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
  return Backend{reader->name, [own = *reader](const ArchiveFile& archive, std::string_view member) {
                   return ReadOwn(own, archive, member);
                 }};
}

}  // namespace diz::unarc
