/*
 * Reads by position, either exactly or clipped at the source's end.
 */
#include "readers/source.h"

#include <algorithm>
#include <cstring>

namespace diz::readers {

bool MemorySource::ReadAt(std::uint64_t position, char* buffer, std::size_t size) {
  // Subtracting after the first test avoids the wrap that position + size could have.
  if (position > bytes_.size() || size > bytes_.size() - position) return false;
  if (size != 0) std::memcpy(buffer, bytes_.data() + position, size);
  return true;
}

bool ReadUpTo(Source& source, std::uint64_t position, std::size_t size, std::string* out) {
  out->clear();
  // Starting at or past the end succeeds with out empty.
  if (position >= source.size()) return true;
  std::uint64_t left = source.size() - position;
  out->resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, size)));
  return source.ReadAt(position, out->data(), out->size());
}

}  // namespace diz::readers
