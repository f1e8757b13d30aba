#include "importer/cleanup.h"

#include <cstddef>
#include <limits>

#include "dos/console.h"
#include "dos/dos_files.h"
#include "dos/dos_search.h"
#include "dos/io_status.h"
#include "dos/text_file.h"
#include "importer/listing.h"

namespace diz {

namespace {

// Lines are copied whole: the tests look at the first 255 characters only,
// but nothing of a longer line is lost.
constexpr std::size_t kWholeLine = std::numeric_limits<std::size_t>::max();


}  // namespace

bool EntryFileExists(const ImporterSettings& settings, const std::string& entry_name) {
  // A name with a separator would search another directory; no file of
  // the area has one.
  if (entry_name.find('/') != std::string::npos) return false;
  return AnyFileMatches(settings.AreaPath + entry_name);
}

void CleanUpListing(const ImporterSettings& settings) {
  Console& out = TheConsole();
  out.WritePrefixed("Cleaning");
  const std::string listing_path = settings.AreaPath + kListingName;
  const std::string copy_path = settings.AreaPath + kNewListingName;

  TextFile listing;
  if (!listing.OpenRead(listing_path, kListingBuffer)) {
    TakeIoStatus();
    return;
  }
  TextFile copy;
  if (!copy.Create(copy_path, kListingBuffer)) {
    TakeIoStatus();
    listing.Close();
    return;
  }

  std::string PendingLine;
  for (;;) {
    std::string line;
    if (!PendingLine.empty()) {
      if (PendingLine != EmptyLineMarker) line = std::move(PendingLine);
      PendingLine.clear();
    } else if (listing.AtEnd()) {
      break;
    } else {
      line = listing.ReadLine(kWholeLine);
    }

    if (!IsEntryLine(line) || EntryFileExists(settings, EntryName(line))) {
      copy.WriteLine(line);
      continue;
    }

    out.WritePrefixed("Removed: " + EntryName(line));
    while (!listing.AtEnd()) {
      std::string next = listing.ReadLine(kWholeLine);
      if (IsContinuationLine(next)) continue;
      PendingLine = next.empty() ? std::string(EmptyLineMarker) : std::move(next);
      break;
    }
  }

  copy.Sync();
  copy.Close();
  listing.Close();
  // While IoStatus holds a code, reads and writes do nothing: a copy made
  // then would be incomplete, and must not take the listing's place.
  if (TakeIoStatus() != 0) return;
  // A read-only listing is left alone and the copy stays beside it; a
  // failed rename leaves both as they are.
  NoteIoStatus(ReplaceByName(copy_path, listing_path));
  TakeIoStatus();
}

}  // namespace diz
