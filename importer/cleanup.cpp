#include "importer/cleanup.h"

#include <cstddef>
#include <limits>

#include "dos/console.h"
#include "dos/dos_names.h"
#include "dos/dos_search.h"
#include "host/host.h"
#include "dos/io_status.h"
#include "dos/text_file.h"
#include "importer/listing.h"

namespace diz {

namespace {

// Lines are copied whole: the tests look at the first 255 characters only,
// but nothing of a longer line is lost.
constexpr std::size_t kWholeLine = std::numeric_limits<std::size_t>::max();

// Puts the finished copy in the place of the listing: permission bits of
// FILES.BBS, then one rename onto the host file that FILES.BBS names. A
// read-only listing is left alone and the copy stays beside it; a failed
// rename leaves both as they are.
void ReplaceListing(const std::string& listing_path, const std::string& copy_path) {
  Host& host = TheHost();
  const std::string listing = ResolveDosName(listing_path);
  const std::string copy = ResolveDosName(copy_path);
  const FileInfo info = host.Stat(listing);
  if (info.exists && info.read_only) return;
  if (info.exists) NoteIoStatus(host.SetPermissions(copy, info.mode));
  NoteIoStatus(host.Rename(copy, listing));
  TakeIoStatus();
}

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
  const std::string copy_path = settings.AreaPath + kCopyName;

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
  ReplaceListing(listing_path, copy_path);
}

}  // namespace diz
