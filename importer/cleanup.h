// The clean-up pass: copies FILES.BBS into FILES.NEW without the entries
// whose file is gone, then puts the copy in the listing's place with one
// rename, so that the area never is without a listing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dos/dos_search.h"
#include "importer/settings.h"

namespace diz {

// The listing and its copy go through buffers of this size: a big listing
// is then read and written in a few hundred calls, not thousands.
constexpr std::size_t kCopyBuffer = 65536;

// An empty line read ahead after a removed entry is held as this, since an
// empty PendingLine means that nothing is pending.
constexpr std::string_view EmptyLineMarker = "\xFF";

// Whether the file an entry line names is an ordinary file of the area
// directory. The first word may hold the wildcards ? and *. A pass that
// asks about every entry passes its snapshot of the area (dos_search.h).
bool EntryFileExists(const std::string& area, const std::string& entry_name,
                     DirectorySnapshot* snapshot = nullptr);

// Holds the area directory's lock from opening the listing to the rename.
void CleanUpListing(const ImporterSettings& settings);

}  // namespace diz
