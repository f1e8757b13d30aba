// The names that the lookup would find in FILES.BBS, from one reading of
// it. Reading the whole listing once for every file of the area makes an
// import grow with the square of the area; the index answers each lookup
// from the names of the last reading, as long as the listing is the file
// it was then (same file, size and change times). A change that is not the
// pass's own append makes the next lookup read the listing anew, so every
// answer is the one a new reading would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace diz {

// A set of short byte strings (up to 255 bytes), kept compactly: the names
// one after another in one block, each behind its length byte, and an open
// hash table of their offsets.
class NameSet {
 public:
  void Clear();
  // False when the set cannot take more (4 GiB of names).
  bool Insert(std::string_view name);
  bool Contains(std::string_view name) const;
  std::size_t size() const { return count_; }

 private:
  static std::size_t Hash(std::string_view name);
  std::string_view At(std::size_t slot) const;
  std::size_t Probe(std::string_view name, std::size_t hash) const;  // its slot, or an empty one
  void Grow();

  std::string names_;                // length byte, then the name, for each
  std::vector<std::uint32_t> slots_;  // offset + 1 into names_; 0 is empty
  std::size_t count_ = 0;
};

// One lookup without the index: the listing read from the start, through
// the 8192-byte buffer, up to the first line that names the file.
bool ScanListing(const std::string& path, std::string_view name);

class ListingIndex {
 public:
  explicit ListingIndex(std::string path) : path_(std::move(path)) {}

  // Whether a line of the listing names the file (name in upper case, as
  // the directory search reports it): the answer of a new reading.
  bool IsListed(std::string_view name);
  // The pass appended this entry line; before is the listing's identity
  // just before the append opened it, size_before and end are what the
  // append reports. When the listing holds nothing but that since the
  // index knew it (its whole identity unchanged up to the append, the same
  // file after it, ending where the append ended), the index takes the
  // line in; else it reads anew.
  // An append that cut the Ctrl-Z end the reading stopped at (start: where
  // its text began) is taken in as well: the text is then the one read,
  // and the entry behind it.
  void NoteAppend(std::string_view entry_line, const FileIdentity& before, std::uint64_t size_before,
                  std::uint64_t start, std::uint64_t end);

 private:
  void Read();

  std::string path_;
  bool current_ = false;  // names_ holds what the listing in known_ holds
  bool hidden_end_ = false;  // the text ends at a Ctrl-Z: appends may not show
  std::uint64_t mark_at_ = 0;  // where that Ctrl-Z stands
  bool too_big_ = false;  // more names than the set can hold: scan instead
  FileIdentity known_;
  NameSet names_;
};

}  // namespace diz
