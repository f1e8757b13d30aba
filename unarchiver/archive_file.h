// The archive as the back ends get it: opened once, through the file-system
// seam, for every back end that reads in this process (our readers,
// libarchive, liblhasa), and its path for the back-end programs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/file_system.h"
#include "readers/source.h"

namespace diz::unarc {

struct ArchiveFile {
  std::string path;           // as the back-end programs get it
  diz::File* file = nullptr;  // nullptr when it could not be opened
  std::uint64_t size = 0;     // the file's size when it was opened
};

// What a back end that reads in process says when there is no file.
constexpr const char* kCannotOpenArchive = "cannot open the archive";

// Opens the archive the stand-in was given: the name as given, else (no
// file has it) the host file the DOS name stands for. *file owns what
// the result points to; the path is the one opened, or tried last.
ArchiveFile OpenArchive(const std::string& name, std::unique_ptr<diz::File>* file);

// The archive the stand-in opened, read at positions, as every reader in
// this process gets it.
class ArchiveSource final : public readers::Source {
 public:
  explicit ArchiveSource(const ArchiveFile& archive) : file_(*archive.file), size_(archive.size) {}
  std::uint64_t size() const override { return size_; }
  bool ReadAt(std::uint64_t position, char* buffer, std::size_t size) override;

 private:
  diz::File& file_;
  std::uint64_t size_;
};

}  // namespace diz::unarc
