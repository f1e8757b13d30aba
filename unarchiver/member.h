// Which archive entry answers a request for a member name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/reader.h"

namespace diz::unarc {

struct Entry {
  std::string name;     // as stored, '/' or '\' between folders
  bool regular = true;  // false for folders, links, devices
  std::uint64_t size = 0;
  bool size_known = false;
  std::size_t index = 0;  // the back end's own number for it
};

// The position in entries of the first regular entry whose whole name
// equals wanted (DOS upper-casing both sides); failing that, the first
// regular entry in a subfolder whose last component does.
std::optional<std::size_t> ChooseMember(const std::vector<Entry>& entries,
                                        std::string_view wanted);

// The same choice as a reader's chooser (readers::Request), over the
// entries of its listing.
readers::Chooser StandInChooser(std::string_view wanted);

// Whether data is a believable copy of entry: the full listed size, or
// exactly the cap when the member is longer.
bool SizeMatches(const Entry& entry, std::size_t data_size, std::size_t cap);

// How many entries carry exactly this stored name (readers that select by
// name would return them all run together).
std::size_t CountSameName(const std::vector<Entry>& entries, const std::string& name);

}  // namespace diz::unarc
