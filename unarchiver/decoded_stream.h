// A compressed stream decoded in order, for libarchive to read the tar
// inside as it reads a file, and to be read to its end after the tar's
// end, so that the stream's own check is made.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "unarchiver/archive_blocks.h"

namespace diz::unarc {

class DecodedStream {
 public:
  virtual ~DecodedStream() = default;
  // The next decoded bytes (none at the end of the stream), valid until
  // the next call; nullptr with *error set when the stream is cut short,
  // damaged, fails its check, or the file cannot be read.
  virtual const char* Next(std::size_t* count, std::string* error) = 0;
};

// A gzip stream decoded by zlib, which checks each member's CRC-32 and
// length at its end (libarchive's own gzip filter checks neither).
// Members follow one another as gzip writes them; bytes after the last
// that begin no member are left alone, as gzip leaves them.
class GzipStream final : public DecodedStream {
 public:
  static constexpr std::size_t kOut = 65536;

  explicit GzipStream(ArchiveBlocks& blocks);
  ~GzipStream() override;
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  const char* Next(std::size_t* count, std::string* error) override;

 private:
  ArchiveBlocks& blocks_;
  z_stream z_{};
  bool ready_ = false;   // inflateInit2 succeeded
  bool ended_ = false;   // past the last member
  std::uint64_t in_at_ = 0;  // the file position of z_.next_in
  std::unique_ptr<char[]> out_{new char[kOut]};
};

}  // namespace diz::unarc
