// The clean-up pass: copies FILES.BBS into FILES.NEW without the entries
// whose file is gone, then puts the copy in the listing's place with one
// rename, so that the area never is without a listing.
#pragma once

#include <cstddef>
#include <string>

#include "dos/dos_search.h"
#include "importer/settings.h"

namespace diz {

// The listing and its copy go through buffers of this size: a big listing
// is then read and written in a few hundred calls, not thousands.
constexpr std::size_t kCopyBuffer = 65536;

// Whether the file an entry line names is an ordinary file of the area
// directory. The first word may hold the wildcards ? and *.
// With area_files, from that view of the area.
bool EntryFileExists(const std::string& area, const std::string& entry_name,
                     DirectoryCache::Steady* area_files = nullptr);

// Holds the area directory's lock from opening the listing to the rename.
void CleanUpListing(const ImporterSettings& settings);

}  // namespace diz
