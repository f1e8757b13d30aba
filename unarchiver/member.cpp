/*
 * Picks the entry of an archive's listing that answers to the wanted name, and checks sizes and
 * repeated names around that choice. With a whole list, ChooseMember runs one of two searches, and
 * runs it again for the fallback name only when the first found nothing and the description was
 * asked for. OnePassChoice reaches the top-folder answer without a list: Next must see the entries
 * in order, and Chosen is final only after the last one. Both give positions in the listing, not
 * names.
 */
#include "unarchiver/member.h"

#include <set>

#include "text/text.h"

namespace diz::unarc {
namespace {

// The length test first: the upper-casing works on short strings only.
bool SameName(std::string_view stored, std::string_view wanted, const std::string& upper_wanted) {
  return stored.size() == wanted.size() && diz::UpperName(stored) == upper_wanted;
}

// A match at the root wins even when it comes after one in a folder; otherwise the first match at
// whatever depth counts. For "A/X" then "X", wanted "X", the result is 1.
std::optional<std::size_t> FindAnywhere(const std::vector<Entry>& entries, std::string_view wanted) {
  const std::string target = diz::UpperName(wanted);
  std::optional<std::size_t> in_folder;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (!e.regular) continue;
    std::size_t sep = e.name.find_last_of("/\\");
    if (sep == std::string::npos) {
      if (SameName(e.name, wanted, target)) return i;
    } else if (!in_folder && SameName(std::string_view(e.name).substr(sep + 1), wanted, target)) {
      in_folder = i;
    }
  }
  return in_folder;
}

// The views in the set point into the names held by entries, which outlive the search. Folder
// names are compared exactly, so "Top" and "TOP" are two folders.
std::optional<std::size_t> FindAtTop(const std::vector<Entry>& entries, std::string_view wanted) {
  const std::string target = diz::UpperName(wanted);
  // The root's folders: those that hold an entry, and those listed as
  // folders themselves.
  std::set<std::string_view> folders;
  std::optional<std::size_t> in_folder;
  std::string_view in_folder_of;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const std::optional<std::vector<std::string_view>> parts = PartsOf(e.name);
    if (!parts || parts->empty()) continue;
    // Done before the test for regular entries, so that links and deeply nested files also make
    // their root folder count.
    if (parts->size() > 1 || e.folder) folders.insert(parts->front());
    if (!e.regular) continue;
    if (parts->size() == 1 && SameName(parts->front(), wanted, target)) return i;
    if (parts->size() == 2 && !in_folder && SameName(parts->back(), wanted, target)) {
      in_folder = i;
      in_folder_of = parts->front();
    }
  }
  // Only after the whole list is it known whether the root has a single folder: "A/X" alone is
  // chosen, but a later "B/Y" rules it out.
  if (folders.size() != 1 || !in_folder || *folders.begin() != in_folder_of) return std::nullopt;
  return in_folder;
}

}  // namespace

// Empty parts and "." are dropped, so "/a//./b" gives a and b, while ".." anywhere refuses the
// name. The parts are views into the caller's string, which must outlive them.
std::optional<std::vector<std::string_view>> PartsOf(std::string_view name) {
  std::vector<std::string_view> parts;
  while (!name.empty()) {
    const std::size_t sep = name.find_first_of("/\\");
    const std::string_view part = name.substr(0, sep);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(part);
    if (sep == std::string_view::npos) break;
    name.remove_prefix(sep + 1);
  }
  return parts;
}

bool SameFileName(std::string_view name, std::string_view wanted) {
  return SameName(name, wanted, diz::UpperName(wanted));
}

std::optional<std::size_t> ChooseMember(const std::vector<Entry>& entries, std::string_view wanted,
                                        Placement placement) {
  auto find = placement == Placement::kTopFolder ? FindAtTop : FindAnywhere;
  std::optional<std::size_t> chosen = find(entries, wanted);
  if (!chosen && SameFileName(wanted, kDescriptionName)) chosen = find(entries, kDescriptionFallback);
  return chosen;
}

OnePassChoice::OnePassChoice(std::string_view wanted)
    : wanted_(wanted), fallback_(SameFileName(wanted, kDescriptionName) ? kDescriptionFallback : "") {}

bool OnePassChoice::Next(const Entry& entry) {
  // Counted before any return, so that positions agree with the listing even for entries passed
  // over.
  const std::size_t position = count_++;
  const std::optional<std::vector<std::string_view>> parts = PartsOf(entry.name);
  if (!parts || parts->empty()) return false;
  if (parts->size() > 1 || entry.folder) {
    // A copy, because the parts point into the entry's name and the entry may be gone by the next
    // call.
    if (!folder_) folder_ = std::string(parts->front());
    else if (*folder_ != parts->front()) many_folders_ = true;
  }
  if (!entry.regular || parts->size() > 2) return false;
  const bool at_root = parts->size() == 1;
  std::optional<std::size_t>* slot = nullptr;
  if (SameFileName(parts->back(), wanted_)) slot = at_root ? &root_wanted_ : &folder_wanted_;
  else if (!fallback_.empty() && SameFileName(parts->back(), fallback_)) slot = at_root ? &root_fallback_ : &folder_fallback_;
  if (slot == nullptr || slot->has_value()) return false;  // the first of each counts
  *slot = position;
  return StillWanted(position);
}

// True means the entry may still be chosen, not that it will be. With the wanted name in folder A
// at 0 and the fallback at the root at 1, both are kept: a later entry in folder B drops the
// first, and Chosen then gives 1.
bool OnePassChoice::StillWanted(std::size_t position) const {
  if (root_wanted_) return position == *root_wanted_;
  if (position == folder_wanted_ || position == folder_fallback_) return !many_folders_;
  return position == root_fallback_;
}

std::optional<std::size_t> OnePassChoice::Chosen() const {
  if (root_wanted_) return root_wanted_;
  if (folder_wanted_ && !many_folders_) return folder_wanted_;
  if (root_fallback_) return root_fallback_;
  if (folder_fallback_ && !many_folders_) return folder_fallback_;
  return std::nullopt;
}

readers::Chooser StandInChooser(std::string_view wanted, Placement placement) {
  // The wanted name is copied into the closure, which can outlive the view. Every entry is carried
  // over in order, so the position chosen also fits the reader's own list.
  return [wanted = std::string(wanted), placement](const std::vector<readers::Entry>& entries) {
    std::vector<Entry> listed;
    listed.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const readers::Entry& e = entries[i];
      listed.push_back({e.name, e.regular, e.size, e.size_known, i, e.folder});
    }
    return ChooseMember(listed, wanted, placement);
  };
}

// Data may have been cut at cap. With a cap of 100, a listed size of 250 needs exactly 100 bytes
// and a listed size of 40 exactly 40; an unknown size accepts up to 100.
bool SizeMatches(const Entry& entry, std::size_t data_size, std::size_t cap) {
  if (!entry.size_known) return data_size <= cap;
  if (entry.size >= cap) return data_size == cap;
  return data_size == entry.size;
}

// Compares exactly, case included, unlike the searches above, and counts entries that are not
// regular too.
std::size_t CountSameName(const std::vector<Entry>& entries, const std::string& name) {
  std::size_t n = 0;
  for (const Entry& e : entries) n += e.name == name;
  return n;
}

}  // namespace diz::unarc
