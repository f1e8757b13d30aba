// The archive as every reader of our own gets it: its bytes, read at
// positions. The readers make no system call: the stand-in hands them the
// archive (through the host's file calls or a buffer) and writes the
// member itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace diz::readers {

// The archive's bytes.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::uint64_t size() const = 0;
  // Exactly size bytes from position; false when they are not all there
  // or cannot be read.
  virtual bool ReadAt(std::uint64_t position, char* buffer, std::size_t size) = 0;
};

// An archive held in memory (tests, fuzz targets, small files).
class MemorySource final : public Source {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool ReadAt(std::uint64_t position, char* buffer, std::size_t size) override;

 private:
  std::string_view bytes_;
};

// Up to size bytes from position, fewer at the end of the archive; false
// on a read error.
bool ReadUpTo(Source& source, std::uint64_t position, std::size_t size, std::string* out);

}  // namespace diz::readers
