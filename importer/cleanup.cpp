#include "importer/cleanup.h"

#include <cstddef>
#include <cstdint>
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

// The lines of the listing in order, each by its first characters and its
// number (counted from 0), with at most one read ahead.
class ListingLines {
 public:
  explicit ListingLines(TextFile& listing) : listing_(listing) {}

  // The next line into *line: the one read ahead, if any, else the next
  // from the listing; *rest when more of it is left unread. False at the
  // end. The storage of the line read ahead goes back and forth with
  // *line's, so that a long copy allocates nothing per line.
  bool Next(std::string* line, bool* rest, std::uint64_t* number) {
    if (pending_) {
      line->swap(ahead_);
      *rest = ahead_rest_;
      *number = ahead_number_;
      pending_ = false;
      return true;
    }
    if (listing_.AtEnd()) return false;
    *rest = ReadHead(listing_, line);
    *number = next_number_++;
    return true;
  }

  // The line after the current one, read ahead (still to be taken by
  // Next); nullptr at the end. Its rest, when longer than a reading, is
  // still unread in the listing and is taken up before anything else is
  // read.
  const std::string* Ahead() {
    if (!pending_) {
      if (listing_.AtEnd()) return nullptr;
      ahead_rest_ = ReadHead(listing_, &ahead_);
      ahead_number_ = next_number_++;
      pending_ = true;
    }
    return &ahead_;
  }

  // Passes over the continuation lines that follow the current line; the
  // first other line is held for Next.
  void SkipContinuationLines(std::string* piece) {
    while (const std::string* ahead = Ahead()) {
      if (!IsContinuationLine(*ahead)) return;
      if (ahead_rest_) SkipRest(listing_, piece);
      pending_ = false;
    }
  }

  TextFile& listing() { return listing_; }

 private:
  TextFile& listing_;
  std::uint64_t next_number_ = 0;  // of the next line read from the listing
  std::string ahead_;
  bool ahead_rest_ = false;
  std::uint64_t ahead_number_ = 0;
  bool pending_ = false;  // whether ahead_ holds a line (any text, an empty one included)
};

// The replacements of a copy, taken in line order.
class Replacements {
 public:
  explicit Replacements(const std::vector<Replacement>& all) : all_(all) {}

  // The replacement made for the current line (number, whose first
  // characters *line holds), when it still fits: the line is whole the one
  // it was made for, and no continuation line follows it. *line and *rest
  // then hold what was read of the line to tell.
  const Replacement* For(ListingLines& lines, std::uint64_t number, std::string* line, bool* rest,
                         std::string* piece) {
    while (next_ < all_.size() && all_[next_].line < number) ++next_;
    if (next_ == all_.size() || all_[next_].line != number) return nullptr;
    const Replacement& replacement = all_[next_];
    if (*rest) *rest = !ReadOn(lines.listing(), line, replacement.was.size() + 1, piece);
    if (*rest || *line != replacement.was) return nullptr;
    const std::string* after = lines.Ahead();
    if (after != nullptr && IsContinuationLine(*after)) return nullptr;
    return &replacement;
  }

 private:
  const std::vector<Replacement>& all_;
  std::size_t next_ = 0;
};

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
  ListingLines lines(listing);
  Replacements replacements(edit.replacements);
  std::string line, piece, name, removed;
  bool rest = false;
  std::uint64_t number = 0;
  while (lines.Next(&line, &rest, &number)) {
    if (listing.bytes_read() != listing_read) {
      listing_read = listing.bytes_read();
      area_files.Renew();
    }
    const Replacement* replacement = replacements.For(lines, number, &line, &rest, &piece);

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
    // The entry's continuation lines go with it.
    lines.SkipContinuationLines(&piece);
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
