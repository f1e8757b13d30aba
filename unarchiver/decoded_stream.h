// A compressed stream decoded in order, for libarchive to read the tar
// inside as it reads a file, and to be read to its end after the tar's
// end, so that the stream's own check is made. Each is decoded by its own
// library, which checks it: gzip by zlib (each member's CRC-32 and
// length; libarchive's own gzip filter checks neither), bzip2 by libbz2
// (each block's CRC and the stream's), xz by liblzma (its check), zstd by
// libzstd (its checksum, where the frame has one). Every byte decoded
// costs a unit from the read's work budget, and a window or dictionary
// that the stream declares above 256 MiB is refused before it is
// allocated. Streams follow one another as their tools write them (gzip
// members, bzip2 streams, xz streams, zstd frames); bytes after the last
// that begin none are left alone, as the tools leave them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "unarchiver/archive_blocks.h"
#include "unarchiver/libarchive_work.h"
#include "unarchiver/signatures.h"

namespace diz::unarc {

class DecodedStream {
 public:
  // Bytes handed out at a time, at most.
  static constexpr std::size_t kOut = 65536;

  virtual ~DecodedStream() = default;
  // The next decoded bytes (none at the end of the stream), valid until
  // the next call; nullptr with *error set when the stream is cut short,
  // damaged, fails its check, declares a window too large, spends the
  // budget (readers::OverBudget's words), or the file cannot be read.
  const char* Next(std::size_t* count, std::string* error);
  // Whether the stream failed because it declared a window above 256 MiB
  // or spent the budget: no other reader of the archive would do better.
  bool refused() const { return refused_; }

 protected:
  DecodedStream(ArchiveBlocks& blocks, LibarchiveWork& work) : blocks_(blocks), work_(work) {}
  // The input for the decoder: the file's bytes from in_at_ on; nullptr
  // with *error on a read error, an empty block at the file's end.
  const char* Input(std::size_t* got, std::string* error);
  // Whether the file at in_at_ begins another stream of the same kind.
  bool AnotherFollows(std::size_t mark_size, bool (*is_mark)(std::string_view head));
  // Fails for good with detail, as no other reader would do better (a
  // window too large): false.
  bool Refuse(std::string detail, std::string* error);
  // Decodes into out_ (kOut bytes); *count 0 at the stream's end.
  virtual bool Decode(std::size_t* count, std::string* error) = 0;

  ArchiveBlocks& blocks_;
  std::uint64_t in_at_ = 0;  // the file position of the decoder's next input
  std::unique_ptr<char[]> out_{new char[kOut]};

 private:
  LibarchiveWork& work_;
  bool failed_ = false;
  bool refused_ = false;
  std::string error_;
};

// The decoded stream of the kind given (not kNone).
std::unique_ptr<DecodedStream> DecodeStream(Stream stream, ArchiveBlocks& blocks, LibarchiveWork& work);

}  // namespace diz::unarc
