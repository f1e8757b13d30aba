// The clean-up pass: copies FILES.BBS into FILES.NEW without the entries
// whose file is gone, then puts the copy in the listing's place with one
// rename, so that the area never is without a listing. The same rewrite
// puts in the descriptions that the pass before it found for entries that
// held only the fallback text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// A line of the listing that the rewrite puts other lines in place of.
struct Replacement {
  std::uint64_t line = 0;  // its number in the listing, counted from 0
  std::string was;         // the whole line as it was read then
  std::string lines;       // what takes its place, every line ending in CR LF
};

// What one rewrite of the listing does.
struct ListingEdit {
  // In line order. Each is put in only where its line is still the one it
  // was and no continuation line follows it: a listing changed since by a
  // program that does not take the area's lock loses nothing.
  std::vector<Replacement> replacements;
  bool clean = false;  // leave out the entries whose file is gone
};

// Copies the listing into FILES.NEW with the edit, flushes the copy to
// the disk and puts it in the listing's place with one rename (a listing
// that is a trusted link: beside the file it leads to, which it replaces).
// The caller holds the area directory's lock.
void RewriteListing(const std::string& area, const ListingEdit& edit);

// "Cleaning", then the rewrite that cleans, with the replacements given
// (the pass before it found them) put in as well. Holds the area
// directory's lock from opening the listing to the rename.
void CleanUpListing(const ImporterSettings& settings, std::vector<Replacement> replacements = {});

}  // namespace diz
