#include "importer/cleanup.h"

#include <cstddef>
#include <string>
#include <utility>

#include "dos/console.h"
#include "dos/directory_cache.h"
#include "dos/directory_lock.h"
#include "dos/dos_files.h"
#include "dos/dos_search.h"
#include "dos/io_status.h"
#include "dos/text_file.h"
#include "importer/listing.h"
#include "text/text.h"

namespace diz {

namespace {

// A line is tested by its first 255 characters; the rest of a longer line
// is copied (or skipped) in pieces of this size, so that nothing of it is
// lost and memory does not grow with the line.
constexpr std::size_t kCopyPiece = 8192;

// The first characters of a line, and whether more of it is left unread.
struct Reading {
  std::string head;
  bool rest = false;
};

// Reads the first characters of the next line into *head; true when more
// of the line is left unread.
bool ReadHead(TextFile& listing, std::string* head) {
  return !listing.ReadLinePiece(head, kMaxListingLine);
}

// The rest of the current line, written to the copy.
void CopyRest(TextFile& listing, TextFile& copy, std::string* piece) {
  bool ended = false;
  while (!ended) {
    ended = listing.ReadLinePiece(piece, kCopyPiece);
    copy.Write(*piece);
  }
}

void SkipRest(TextFile& listing, std::string* piece) {
  while (!listing.ReadLinePiece(piece, kCopyPiece)) {
  }
}

}  // namespace

bool EntryFileExists(const std::string& area, const std::string& entry_name, DirectoryCache::Steady* area_files) {
  // A name with a separator would search another directory; no file of
  // the area has one.
  if (!DirectoryOf(entry_name).empty()) return false;
  return NameMatchesIn(area, entry_name, area_files);
}

namespace {

// Reads on in the current line into *line until the line has ended or
// *line holds limit characters; true when it has ended.
bool ReadOn(TextFile& listing, std::string* line, std::size_t limit, std::string* piece) {
  while (line->size() < limit) {
    const bool ended = listing.ReadLinePiece(piece, limit - line->size());
    line->append(*piece);
    if (ended) return true;
  }
  return false;
}

// Copies the listing with the edit: the replacements put in, and when it
// cleans, without the entries whose files are gone (and their
// continuation lines), telling each one removed.
void CopyListing(const std::string& area, TextFile& listing, TextFile& copy, const ListingEdit& edit) {
  Console& out = TheConsole();
  // The area's files, looked at again only when a new piece of the
  // listing has been read: between two pieces the pass touches no file
  // and changes no name (the copy was created before).
  DirectoryCache::Steady area_files(ActiveDirectoryCache(), area);
  std::uint64_t listing_read = 0;
  const std::vector<Replacement>& replacements = edit.replacements;
  std::size_t next_replacement = 0;
  std::uint64_t next_number = 0;  // of the next line read from the listing
  // The line read ahead (after a removed entry, or after a replaced one to
  // see that no continuation line follows), still to be tested and
  // copied, when `pending` says there is one (any text, an empty one
  // included); when longer than a reading, its rest is still unread in the
  // listing and is taken up before anything else is read. Its storage goes
  // back and forth with line's, so that a long clean-up allocates nothing
  // per entry.
  Reading ahead;
  std::uint64_t ahead_number = 0;
  bool pending = false;
  auto read_ahead = [&] {
    ahead.rest = ReadHead(listing, &ahead.head);
    ahead_number = next_number++;
    pending = true;
  };
  std::string line, piece, name, removed;
  for (;;) {
    bool rest = false;
    std::uint64_t number = 0;
    if (pending) {
      line.swap(ahead.head);
      rest = ahead.rest;
      number = ahead_number;
      pending = false;
    } else if (listing.AtEnd()) {
      break;
    } else {
      rest = ReadHead(listing, &line);
      number = next_number++;
    }

    if (listing.bytes_read() != listing_read) {
      listing_read = listing.bytes_read();
      area_files.Renew();
    }

    // A replacement is put in only for the line it was made for, whole,
    // and only while no continuation line follows it.
    const Replacement* replacement = nullptr;
    while (next_replacement < replacements.size() && replacements[next_replacement].line < number)
      ++next_replacement;
    if (next_replacement < replacements.size() && replacements[next_replacement].line == number) {
      replacement = &replacements[next_replacement];
      const std::string& was = replacement->was;
      if (rest) rest = !ReadOn(listing, &line, was.size() + 1, &piece);
      if (rest || line != was) {
        replacement = nullptr;
      } else if (!listing.AtEnd()) {
        read_ahead();
        if (IsContinuationLine(ahead.head)) replacement = nullptr;
      }
    }

    // Only the clean-up tests entries.
    const bool tested = edit.clean && IsEntryLine(line);
    if (tested) name = EntryName(line);
    if (!tested || EntryFileExists(area, name, &area_files)) {
      if (replacement != nullptr) {
        copy.Write(replacement->lines);
        continue;
      }
      copy.Write(line);
      if (rest) CopyRest(listing, copy, &piece);
      copy.WriteLine("");
      continue;
    }

    removed.assign("Removed: ").append(ConsoleName(name));
    out.WritePrefixed(removed);
    if (rest) SkipRest(listing, &piece);
    // The entry's continuation lines go with it; the first other line is
    // held for the next round.
    for (;;) {
      if (!pending) {
        if (listing.AtEnd()) break;
        read_ahead();
      }
      if (!IsContinuationLine(ahead.head)) break;
      if (ahead.rest) SkipRest(listing, &piece);
      pending = false;
    }
  }
}

}  // namespace

void RewriteListing(const std::string& area, const ListingEdit& edit) {
  // A listing that is a trusted link is copied beside the file it leads
  // to, and that file replaced: the link stays.
  std::string listing_path;
  if (HostFileOf(area + kListingName, LinkRule::kTrusted, &listing_path) != kOk) return;
  const std::string copy_path = std::string(DirectoryOf(listing_path)) + kNewListingName;

  TextFile listing;
  if (!listing.OpenRead(listing_path, kCopyBuffer, LinkRule::kTrusted)) {
    TakeIoStatus();
    return;
  }
  TextFile copy;
  // A link of the copy's name could lead anywhere: it is removed.
  if (!copy.Create(copy_path, kCopyBuffer, LinkRule::kNever)) {
    TakeIoStatus();
    listing.Close();
    return;
  }
  CopyListing(area, listing, copy, edit);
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

void CleanUpListing(const ImporterSettings& settings, std::vector<Replacement> replacements) {
  TheConsole().WritePrefixed("Cleaning");
  // No import of another run appends to the listing while it is copied:
  // its entry would be lost at the rename.
  DirectoryLock area(settings.AreaPath);
  ListingEdit edit;
  edit.replacements = std::move(replacements);
  edit.clean = true;
  RewriteListing(settings.AreaPath, edit);
}

}  // namespace diz
