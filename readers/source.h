// What every reader of our own works with: the archive's bytes read at
// positions, the entries it lists, the member the caller chooses among
// them, and the outcome. The readers make no system call: the stand-in
// hands them the archive (through the host's file calls or a buffer) and
// writes the member itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// One entry of an archive's listing.
struct Entry {
  std::string name;     // as stored, '/' or '\' between folders
  bool regular = true;  // false for folders, labels, links
  std::uint64_t size = 0;
  bool size_known = true;
};

// Picks the member among the entries of a complete listing: its position
// in entries, or nothing when the archive does not hold it.
using Chooser = std::function<std::optional<std::size_t>(const std::vector<Entry>& entries)>;

enum class Status {
  kOk,        // data holds the member, at most cap bytes
  kNotFound,  // the listing is complete and the chooser picked nothing
  kFailed,    // damaged, unsupported or unreadable: reason says which
};

struct Result {
  Status status = Status::kFailed;
  std::string data;
  std::string reason;  // one line, for standard error
};

inline Result Failed(std::string reason) { return {Status::kFailed, {}, std::move(reason)}; }

// A stored name as a reason shows it: control bytes as '?', so that a
// reason stays one line whatever an upload's names hold.
std::string ShownName(std::string_view name);
inline Result NotFound() { return {Status::kNotFound, {}, {}}; }

// A reader of one format: lists the archive, asks choose for the member,
// and decodes it. A member longer than cap comes back as its first cap
// bytes, unverified (the whole member is never decoded for a check);
// every shorter member is checked against its checksum, and one that does
// not match is a failure ("damaged"), never data.
using FormatReader = Result (*)(Source& source, const Chooser& choose, std::size_t cap);

}  // namespace diz::readers
