#include "unarchiver/member.h"

#include "text/text.h"

namespace diz::unarc {
namespace {

// The length test first: the upper-casing works on short strings only.
bool SameName(std::string_view stored, std::string_view wanted, const std::string& upper_wanted) {
  return stored.size() == wanted.size() && diz::UpperName(stored) == upper_wanted;
}

}  // namespace

std::optional<std::size_t> ChooseMember(const std::vector<Entry>& entries,
                                        std::string_view wanted) {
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

readers::Chooser StandInChooser(std::string_view wanted) {
  return [wanted = std::string(wanted)](const std::vector<readers::Entry>& entries) {
    std::vector<Entry> listed;
    listed.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const readers::Entry& e = entries[i];
      listed.push_back({e.name, e.regular, e.size, e.size_known, i});
    }
    return ChooseMember(listed, wanted);
  };
}

bool SizeMatches(const Entry& entry, std::size_t data_size, std::size_t cap) {
  if (!entry.size_known) return data_size <= cap;
  if (entry.size >= cap) return data_size == cap;
  return data_size == entry.size;
}

std::size_t CountSameName(const std::vector<Entry>& entries, const std::string& name) {
  std::size_t n = 0;
  for (const Entry& e : entries) n += e.name == name;
  return n;
}

}  // namespace diz::unarc
