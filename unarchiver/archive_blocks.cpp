/*
 * Serves reads of an archive from one kept block. At reads a new block only when the kept one
 * would give fewer bytes than a fresh read, Copy calls At repeatedly to cross block borders, and
 * Whole hands out the kept block without reading.
 */
#include "unarchiver/archive_blocks.h"

#include <algorithm>
#include <cstring>

namespace diz::unarc {

ArchiveBlocks::ArchiveBlocks(const ArchiveFile& archive) : file_(*archive.file), size_(archive.size) {}

const char* ArchiveBlocks::At(std::uint64_t position, std::size_t* count) {
  *count = 0;
  const std::int64_t at = static_cast<std::int64_t>(position);
  const std::int64_t end = block_at_ + static_cast<std::int64_t>(block_size_);
  // The kept block serves when it holds what a read here would give: a
  // whole block, or all up to the end of the file.
  const bool kept = block_at_ >= 0 && at >= block_at_ && at <= end &&
                    (at + static_cast<std::int64_t>(kBlock) <= end || block_size_ < kBlock);
  if (!kept) {
    std::size_t got = 0;
    if (file_.Read(position, buffer_.get(), kBlock, &got) != kOk) {
      // The failed read may have left the buffer half written, so the block is forgotten and the
      // next call reads again.
      block_size_ = 0;
      block_at_ = -1;
      return nullptr;
    }
    block_size_ = got;
    block_at_ = at;
  }
  const std::size_t offset = static_cast<std::size_t>(at - block_at_);
  *count = std::min(kBlock, block_size_ - offset);
  return buffer_.get() + offset;
}

std::int64_t ArchiveBlocks::Copy(std::uint64_t position, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    std::size_t count = 0;
    const char* bytes = At(position + done, &count);
    if (bytes == nullptr) return -1;
    if (count == 0) break;
    count = std::min(count, size - done);
    std::memcpy(buffer + done, bytes, count);
    done += count;
  }
  return static_cast<std::int64_t>(done);
}

std::optional<std::string_view> ArchiveBlocks::Whole() const {
  // A full block is refused even if the file is exactly 65536 bytes long, since its length alone
  // does not show that nothing follows.
  if (block_at_ != 0 || block_size_ >= kBlock) return std::nullopt;
  return std::string_view(buffer_.get(), block_size_);
}

}  // namespace diz::unarc
