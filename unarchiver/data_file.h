// A data file of the stand-in's own (UC2's dictionary), read from the
// folder of its code.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace diz::unarc {

// The first cap bytes of the regular file name (a plain name) in dir (a
// folder ending in a separator, or empty), the name reached through no
// link; nothing for a link, folder or device, a name with a folder in it,
// or anything missing or unreadable.
std::optional<std::string> ReadDataFile(const std::string& dir, std::string_view name, std::size_t cap);

}  // namespace diz::unarc
