// Describing files later (REDESCRIBE): an entry that holds only the
// fallback text, because its description could not be read when it was
// listed, gets the description its file yields now. The listing is then
// rewritten as the clean-up rewrites it, and with CLEANUP in the same
// rewrite as the clean-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/text_file.h"
#include "importer/settings.h"

namespace diz {

// A fallback entry of the listing: its line number (counted from 0) and
// the whole line.
struct FallbackEntry {
  std::uint64_t line = 0;
  std::string text;
};

// The entries of the open listing that hold nothing but the name and the
// fallback text and have no continuation line, in listing order; reads it
// to its end.
std::vector<FallbackEntry> FindFallbackEntries(TextFile& listing, const std::string& fallback);

enum class RedescribeEnd {
  kDone,
  kStopped,  // the current directory cannot take the work file: the
             // message is written, the listing is as it was, the run ends
};

// The pass over the listing, then the clean-up when it is wanted. Holds
// the area directory's lock (with the current directory's, in the order
// every run takes them) from the reading of the listing to the rename,
// the extractions included, so that no other run's entry is lost.
RedescribeEnd RedescribeListing(const ImporterSettings& settings);

}  // namespace diz
