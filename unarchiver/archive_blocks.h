// The archive file as the libraries read it here (libarchive, liblhasa):
// whole blocks read at positions (no seek goes before a read), and the
// last block read kept, so that the passes over an archive no larger than
// one block read the file once in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "unarchiver/archive_file.h"

namespace diz::unarc {

class ArchiveBlocks {
 public:
  static constexpr std::size_t kBlock = 65536;

  // archive.file must be open.
  explicit ArchiveBlocks(const ArchiveFile& archive);
  ArchiveBlocks(const ArchiveBlocks&) = delete;
  ArchiveBlocks& operator=(const ArchiveBlocks&) = delete;

  std::uint64_t size() const { return size_; }
  // The bytes from position on, up to a block (fewer only at the end of
  // the file, none past it), valid until the next call; nullptr when the
  // file could not be read.
  const char* At(std::uint64_t position, std::size_t* count);
  // Up to size bytes from position on into buffer: the count (fewer only
  // at the end), or -1 when the file could not be read.
  std::int64_t Copy(std::uint64_t position, char* buffer, std::size_t size);
  // The whole file, when the kept block holds all of it.
  std::optional<std::string_view> Whole() const;

 private:
  diz::File& file_;
  std::uint64_t size_;
  std::unique_ptr<char[]> buffer_{new char[kBlock]};
  std::size_t block_size_ = 0;  // the bytes of buffer_ read at block_at_
  std::int64_t block_at_ = -1;
};

}  // namespace diz::unarc
