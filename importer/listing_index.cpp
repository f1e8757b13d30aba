#include "importer/listing_index.h"

#include <functional>
#include <limits>

#include "dos/dos_files.h"
#include "dos/io_status.h"
#include "dos/text_file.h"
#include "importer/listing.h"

namespace diz {

void NameSet::Clear() {
  names_.clear();
  names_.shrink_to_fit();
  slots_.clear();
  slots_.shrink_to_fit();
  count_ = 0;
}

std::size_t NameSet::Hash(std::string_view name) { return std::hash<std::string_view>()(name); }

std::string_view NameSet::At(std::size_t slot) const {
  const std::size_t at = slots_[slot] - 1;
  return std::string_view(names_).substr(at + 1, static_cast<unsigned char>(names_[at]));
}

std::size_t NameSet::Probe(std::string_view name, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask)
    if (slots_[slot] == 0 || At(slot) == name) return slot;
}

void NameSet::Grow() {
  std::vector<std::uint32_t> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::uint32_t offset : old) {
    if (offset == 0) continue;
    const std::string_view name =
        std::string_view(names_).substr(offset, static_cast<unsigned char>(names_[offset - 1]));
    std::size_t slot = Hash(name) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = offset;
  }
}

bool NameSet::Insert(std::string_view name) {
  if (name.size() > 255) return false;
  if ((count_ + 1) * 2 > slots_.size()) Grow();  // at most half full
  const std::size_t slot = Probe(name, Hash(name));
  if (slots_[slot] != 0) return true;
  if (names_.size() + 1 + name.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
  slots_[slot] = static_cast<std::uint32_t>(names_.size() + 1);
  names_.push_back(static_cast<char>(name.size()));
  names_.append(name);
  ++count_;
  return true;
}

bool NameSet::Contains(std::string_view name) const {
  return !slots_.empty() && slots_[Probe(name, Hash(name))] != 0;
}

bool ScanListing(const std::string& path, std::string_view name) {
  TextFile listing;
  if (!listing.OpenRead(path, kListingBuffer, LinkRule::kTrusted)) {
    TakeIoStatus();
    return false;
  }
  bool found = false;
  std::string line;
  while (!found && !listing.AtEnd()) {
    listing.ReadLine(&line, kMaxListingLine);
    found = IsLookupLine(line) && EntryNameEquals(line, name);
  }
  listing.Close();
  return found;
}

void ListingIndex::Read() {
  names_.Clear();
  current_ = false;
  // The identity is taken before the reading: a change made while it
  // reads makes the next lookup read again.
  known_ = IdentifyByName(path_);
  TextFile listing;
  if (!listing.OpenRead(path_, kListingBuffer, LinkRule::kTrusted)) {
    // Not kept: a new reading would try the open again.
    TakeIoStatus();
    return;
  }
  std::string line;
  bool fits = true;
  while (fits && !listing.AtEnd()) {
    listing.ReadLine(&line, kMaxListingLine);
    if (IsLookupLine(line)) fits = names_.Insert(EntryName(line));
  }
  hidden_end_ = listing.StoppedAtMark();
  mark_at_ = hidden_end_ ? listing.position() : 0;
  listing.Close();
  if (!fits) {
    names_.Clear();
    too_big_ = true;
    return;
  }
  current_ = IoStatus == 0;
}

bool ListingIndex::IsListed(std::string_view name) {
  if (too_big_) return ScanListing(path_, name);
  if (!current_ || IdentifyByName(path_) != known_) Read();
  if (too_big_) return ScanListing(path_, name);
  return current_ && names_.Contains(name);
}

void ListingIndex::NoteAppend(std::string_view entry_line, const FileIdentity& before, std::uint64_t size_before,
                              std::uint64_t start, std::uint64_t end) {
  if (!current_) return;
  const FileIdentity now = IdentifyByName(path_);
  // Only the pass's own text came in: nothing changed the listing since
  // the index knew it (a rewrite in place to the same size changes its
  // times), the append began at the size the index knew, and afterwards
  // it is the same file, ending where the append ended.
  if (before != known_ || !now.exists || now.device != known_.device || now.inode != known_.inode ||
      size_before != known_.size || now.size != end) {
    current_ = false;
    return;
  }
  known_ = now;
  if (hidden_end_) {
    // The text the reading stopped at the end mark of is unchanged. When
    // the append cut that mark, the entry stands right behind the text
    // read, as a new reading would find it; otherwise the mark still ends
    // the text before it, and the entry is not seen (nor taken in).
    if (start != mark_at_) return;
    hidden_end_ = false;
  }
  if (IsLookupLine(entry_line) && !names_.Insert(EntryName(entry_line))) current_ = false;
}

}  // namespace diz
