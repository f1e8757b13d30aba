/*
 * Opens the archive under the name given or, only when that file or its folder is not found, under
 * its host spelling; other errors are not retried.
 */
#include "unarchiver/archive_file.h"

#include "dos/dos_files.h"

namespace diz::unarc {

namespace {

int OpenAt(const std::string& path, std::unique_ptr<diz::File>* file, std::uint64_t* size) {
  int code = TheFileSystem().Open(path, OpenMode::kRead, Links::kFollow, file);
  if (code == kOk) code = (*file)->Size(size);
  // A file whose size cannot be had is closed again, so a non-null file comes with a known size.
  if (code != kOk) file->reset();
  return code;
}

}  // namespace

bool ArchiveSource::ReadAt(std::uint64_t position, char* buffer, std::size_t size) {
  std::size_t got = 0;
  // A short read counts as a failure.
  return file_.Read(position, buffer, size, &got) == kOk && got == size;
}

ArchiveFile OpenArchive(const std::string& name, std::unique_ptr<diz::File>* file) {
  ArchiveFile archive;
  archive.path = name;
  const int code = OpenAt(name, file, &archive.size);
  if (code == kFileNotFound || code == kPathNotFound) {
    // No file of that name: the DOS name may stand for a host file
    // spelled otherwise.
    const std::string host_path = diz::HostPathOf(name);
    if (host_path != name) {
      archive.path = host_path;
      OpenAt(host_path, file, &archive.size);
    }
  }
  archive.file = file->get();
  return archive;
}

}  // namespace diz::unarc
