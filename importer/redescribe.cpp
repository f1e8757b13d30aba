#include "importer/redescribe.h"

#include <string_view>
#include <utility>

#include "dos/console.h"
#include "dos/directory_cache.h"
#include "dos/directory_lock.h"
#include "dos/dos_files.h"
#include "dos/dos_search.h"
#include "dos/io_status.h"
#include "extract/description.h"
#include "importer/cleanup.h"
#include "importer/import_pass.h"
#include "importer/listing.h"
#include "text/text.h"

namespace diz {

namespace {

// The entry of the longest host name (255) with one blank and a fallback
// of 79 characters fits well; a longer line is no fallback entry, and its
// rest is passed over in pieces.
constexpr std::size_t kMaxFallbackLine = 1024;
constexpr std::size_t kSkipPiece = 8192;

// A name the import could have listed (no wildcard, no blank or control
// character, nothing of another directory) that is not excluded.
bool MayBeDescribed(const ImporterSettings& settings, const std::string& name) {
  return !HasWildcard(name) && IsListableName(name) && DirectoryOf(name).empty() && !IsExcluded(settings, name);
}

// The entry as the import writes it, every line ending in CR LF.
std::string EntryLines(std::string_view name, const DescriptionBuffer& desc, char mark) {
  std::string lines = FormatEntryLine(name, desc.DescLines[0]);
  lines += "\r\n";
  for (std::size_t i = 1; i < desc.DescCount; ++i) {
    lines += FormatContinuationLine(desc.DescLines[i], mark);
    lines += "\r\n";
  }
  return lines;
}

// The descriptions the fallback entries' files yield now, as replacements
// of those entries, each told on the console. Nothing when the listing
// cannot be opened.
RedescribeEnd FindDescriptions(const ImporterSettings& settings, std::vector<Replacement>* replacements) {
  Console& out = TheConsole();
  std::string listing_path;
  if (HostFileOf(settings.AreaPath + kListingName, LinkRule::kTrusted, &listing_path) != kOk) return RedescribeEnd::kDone;
  std::vector<FallbackEntry> entries;
  {
    TextFile listing;
    if (!listing.OpenRead(listing_path, kCopyBuffer, LinkRule::kTrusted)) {
      TakeIoStatus();
      return RedescribeEnd::kDone;
    }
    entries = FindFallbackEntries(listing, settings.MissingText);
    // Not kept open while the unarchivers run.
    listing.Close();
  }

  const ExtractSettings extract{settings.MissingText, settings.ReplaceHigh};
  DescriptionBuffer description;
  // The entry's file is found as the clean-up finds it.
  DirectoryCache::Steady area_files(ActiveDirectoryCache(), settings.AreaPath);
  bool work_place_checked = false;
  for (FallbackEntry& entry : entries) {
    const std::string name = EntryName(entry.text);
    if (!MayBeDescribed(settings, name) || !EntryFileExists(settings.AreaPath, name, &area_files)) continue;
    // The host's spelling of it, as the search reports it.
    DirectorySearch search;
    if (search.First(settings.AreaPath + name) != kOk) continue;
    if (!work_place_checked) {
      if (!WorkPlaceWritable()) {
        out.WritePrefixed(kWorkPlaceMessage);
        return RedescribeEnd::kStopped;
      }
      work_place_checked = true;
    }
    const Extraction got = ExtractDescription(settings.AreaPath, search.name(), search.host_name(), extract, &description);
    // The work file came and went: where the current directory is the
    // area, that is a change of its names.
    area_files.Renew();
    if (got == Extraction::kStopped) {
      out.WritePrefixed(kWorkPlaceMessage);
      return RedescribeEnd::kStopped;
    }
    if (got != Extraction::kDescribed) continue;
    out.WritePrefixed("Described: " + ConsoleName(name));
    // The name as the line has it.
    const std::string_view written = std::string_view(entry.text).substr(0, entry.text.find(' '));
    Replacement replacement;
    replacement.line = entry.line;
    replacement.lines = EntryLines(written, description, settings.ContMark);
    replacement.was = std::move(entry.text);
    replacements->push_back(std::move(replacement));
  }
  return RedescribeEnd::kDone;
}

}  // namespace

std::vector<FallbackEntry> FindFallbackEntries(TextFile& listing, const std::string& fallback) {
  std::vector<FallbackEntry> found;
  // The fallback entry last read, until the next line shows that no
  // continuation line follows it.
  FallbackEntry held;
  bool holding = false;
  std::string line, piece;
  for (std::uint64_t number = 0; !listing.AtEnd(); ++number) {
    const bool whole = listing.ReadLinePiece(&line, kMaxFallbackLine);
    if (holding && !IsContinuationLine(line)) found.push_back(std::move(held));
    holding = false;
    if (!whole) {
      while (!listing.ReadLinePiece(&piece, kSkipPiece)) {
      }
      continue;
    }
    if (IsFallbackEntry(line, fallback)) {
      held.line = number;
      held.text = line;
      holding = true;
    }
  }
  if (holding) found.push_back(std::move(held));
  return found;
}

RedescribeEnd RedescribeListing(const ImporterSettings& settings) {
  // No import of another run appends to the listing from its reading to
  // the rename: its entry would be lost. The current directory's lock,
  // which every extraction takes, is taken with the area's, in the order
  // every run takes them: two runs whose areas are each other's current
  // directories never wait for each other for ever.
  DirectoryLock locks(settings.AreaPath, "");
  std::vector<Replacement> replacements;
  if (FindDescriptions(settings, &replacements) == RedescribeEnd::kStopped) return RedescribeEnd::kStopped;
  // With CLEANUP both go into one rewrite; without, a listing with
  // nothing to put in is left as it is.
  if (settings.CleanupWanted) {
    CleanUpListing(settings, std::move(replacements));
  } else if (!replacements.empty()) {
    ListingEdit edit;
    edit.replacements = std::move(replacements);
    RewriteListing(settings.AreaPath, edit);
  }
  return RedescribeEnd::kDone;
}

}  // namespace diz
