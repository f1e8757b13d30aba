// The import pass: every file of the area that is neither excluded nor
// named by a line of FILES.BBS gets an entry at the end of the listing,
// with the description its archive carries.
#pragma once

#include <cstdint>
#include <string>

#include "extract/description.h"
#include "importer/listing_index.h"
#include "importer/settings.h"

namespace diz {

// Every file gets its lookup, also after this pass created the listing:
// another run may be adding entries to it at the same time.
struct ImportState {
  std::uint32_t FileCount = 0;  // found files that are not excluded
  bool ListingChecked = false;  // EnsureListing has run
  DescriptionBuffer Description;
};

// Exact comparison with the stored (upper-case) EXCLUDE names.
bool IsExcluded(const ImporterSettings& settings, const std::string& name);

// The one-time check that FILES.BBS exists; creates it empty when it is
// missing. False when it can be neither opened nor created (the message
// is written).
bool EnsureListing(const ImporterSettings& settings, ImportState* state);

// Appends the entry for state->Description to FILES.BBS in one write, and
// tells the index (when given) what it appended. Nothing happens when the
// listing cannot be opened for appending.
void AppendEntry(const ImporterSettings& settings, const std::string& name,
                 const ImportState& state, ListingIndex* index = nullptr);

enum class ImportEnd {
  kDone,
  kFailed,   // the area does not exist, or FILES.BBS can be neither opened
             // nor created: the message is written, the area is left
  kStopped,  // no file can be made in the current directory: the whole
             // run ends, before the file would have got an entry
};

// The whole pass. Holds the area directory's lock from each file's lookup
// to its append.
ImportEnd ImportArea(const ImporterSettings& settings);

}  // namespace diz
