// What every back end's listing parser must hold to, whatever the program
// printed: entries numbered in listing order when the back end numbers
// them itself, no line end inside a name taken from a line, and a member
// choice that names a regular entry of the listing.
#pragma once

#include "fuzz/fuzz_support.h"
#include "unarchiver/member.h"

namespace diz::fuzz {

inline void CheckEntries(const std::vector<unarc::Entry>& entries, bool numbered_in_order,
                         bool names_from_lines) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const unarc::Entry& e = entries[i];
    if (numbered_in_order) FUZZ_CHECK(e.index == i);
    if (names_from_lines) FUZZ_CHECK(e.name.find('\n') == std::string::npos);
    FUZZ_CHECK(unarc::CountSameName(entries, e.name) >= 1);
  }
  for (std::string_view wanted : {"FILE_ID.DIZ", "file_id.diz", ""}) {
    std::optional<std::size_t> chosen = unarc::ChooseMember(entries, wanted);
    if (!chosen) continue;
    FUZZ_CHECK(*chosen < entries.size());
    FUZZ_CHECK(entries[*chosen].regular);
  }
}

inline std::string_view TextOf(const std::uint8_t* data, std::size_t size) {
  TheMemoryHost();  // the case table
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace diz::fuzz
