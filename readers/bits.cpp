/*
 * Clamps a ByteStream's stretch to the archive and refills its buffer, at most 64 KiB at a time,
 * once Byte() or at_end() finds it used up.
 */
#include "readers/bits.h"

#include <algorithm>

namespace diz::readers {

ByteStream::ByteStream(Source& source, std::uint64_t start, std::uint64_t length)
    : source_(source), next_(start), left_(length) {
  // A stretch that reaches past the archive ends where the archive does.
  std::uint64_t size = source.size();
  if (start >= size) {
    left_ = 0;
  } else {
    // Compares with size - start because start + left_ could wrap around.
    left_ = std::min(left_, size - start);
  }
}

bool ByteStream::Fill() {
  if (left_ == 0 || read_error_) return false;
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, kBufferBytes));
  buffer_.resize(n);
  if (!source_.ReadAt(next_, buffer_.data(), n)) {
    read_error_ = overrun_ = true;
    left_ = 0;
    pos_ = end_ = 0;
    return false;
  }
  next_ += n;
  left_ -= n;
  taken_ += n;
  pos_ = 0;
  end_ = n;
  return true;
}

}  // namespace diz::readers
