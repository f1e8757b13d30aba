#include "importer/import_pass.h"

#include "dos/console.h"
#include "dos/directory_lock.h"
#include "dos/dos_files.h"
#include "dos/dos_search.h"
#include "dos/io_status.h"
#include "dos/text_file.h"
#include "host/file_system.h"
#include "importer/listing.h"

namespace diz {

namespace {

std::string ListingPath(const ImporterSettings& settings) {
  return settings.AreaPath + kListingName;
}

void WriteProgress(Console& out, std::uint32_t count) {
  out.WriteGlyph(Glyph::kSquare);
  out.Write(" Files: " + std::to_string(count) + "\r");
}

}  // namespace

bool IsExcluded(const ImporterSettings& settings, const std::string& name) {
  for (std::size_t i = 0; i < settings.ExcludeCount; ++i)
    if (settings.ExcludeList[i] == name) return true;
  return false;
}

bool EnsureListing(const ImporterSettings& settings, ImportState* state) {
  state->ListingChecked = true;
  const std::string path = ListingPath(settings);
  TextFile listing;
  if (!listing.OpenRead(path, kTextBuffer, LinkRule::kTrusted)) {
    TakeIoStatus();
    Console& out = TheConsole();
    out.WritePrefixed("Creating new FILES.BBS");
    // A listing that is there but refused the open is never truncated:
    // creating only ever makes a missing one.
    const FileInfo info = StatByName(path);
    bool created = !info.exists && !info.is_link && listing.Create(path, kTextBuffer, LinkRule::kTrusted);
    if (!created) {
      TakeIoStatus();
      out.WritePrefixed("Unable to create FILES.BBS ?");
      return false;
    }
  }
  listing.Close();
  return true;
}

void AppendEntry(const ImporterSettings& settings, const std::string& name,
                 const ImportState& state, ListingIndex* index) {
  TextFile listing;
  // What the listing is before the append: the index takes in the append
  // only when nobody changed the listing since it knew it.
  const FileIdentity before = index != nullptr ? IdentifyByName(ListingPath(settings)) : FileIdentity{};
  // The buffer holds a whole entry, so it reaches the file in one write
  // at Close and an interrupted run leaves only whole entries behind.
  if (!listing.Append(ListingPath(settings), kListingBuffer, LinkRule::kTrusted)) {
    TakeIoStatus();
    return;
  }
  const DescriptionBuffer& desc = state.Description;
  const std::string entry_line = FormatEntryLine(name, desc.DescLines[0]);
  listing.WriteLine(entry_line);
  for (std::size_t i = 1; i < desc.DescCount; ++i)
    listing.WriteLine(FormatContinuationLine(desc.DescLines[i], settings.ContMark));
  listing.Close();
  if (index != nullptr) index->NoteAppend(entry_line, before, listing.size_before_append(), listing.append_start(),
                                       listing.append_end());
}

ImportEnd ImportArea(const ImporterSettings& settings) {
  Console& out = TheConsole();
  DirectorySearch search;
  int status = search.First(settings.AreaPath + "*.*");
  if (status == kPathNotFound) {
    out.WritePrefixed("Path not found " + ConsoleName(settings.AreaPath));
    return ImportEnd::kFailed;
  }
  out.WritePrefixed("Importing");

  FileSystem& fs = TheFileSystem();
  ImportState state;
  // The lookup's answers, from one reading of the listing while nobody
  // else changes it.
  ListingIndex listing(ListingPath(settings));
  const ExtractSettings extract{settings.MissingText, settings.ReplaceHigh};
  for (; status == kOk; status = search.Next()) {
    const std::string& name = search.name();
    if (IsExcluded(settings, name)) continue;
    for (const std::string& other : search.shadowed()) out.WritePrefixed("Skipped: " + ConsoleName(other));
    if (!IsListableName(name)) {
      out.WritePrefixed("Skipped: " + ConsoleName(name));
      continue;
    }
    ++state.FileCount;
    // A file the listing names needs nothing more, and finding its entry
    // changes nothing, so that lookup needs no lock. The lookup that lets
    // a file be appended is made again under the lock: from it to the
    // append no other run changes the listing, so a file gets one entry
    // however many runs import it at once.
    if (!listing.IsListed(name)) {
      // The current directory's lock, which the extraction takes, is taken
      // with the area's, in the order every run takes them: two runs whose
      // areas are each other's current directories never wait for each
      // other for ever.
      DirectoryLock area(settings.AreaPath, "");
      // The name is looked at again under the lock: a file that went since
      // the search (the work file of a run that works in the area) gets no
      // entry, and counts for nothing.
      if (!fs.Info(settings.AreaPath + search.host_name()).is_regular) {
        --state.FileCount;
        continue;
      }
      if (!listing.IsListed(name)) {
        if (!state.ListingChecked && !EnsureListing(settings, &state)) return ImportEnd::kFailed;
        if (!WorkPlaceWritable()) {
          out.WritePrefixed(kWorkPlaceMessage);
          return ImportEnd::kStopped;
        }
        out.WritePrefixed("New: " + ConsoleName(name));
        if (ExtractDescription(settings.AreaPath, name, search.host_name(), extract, &state.Description) ==
            Extraction::kStopped) {
          out.WritePrefixed(kWorkPlaceMessage);
          return ImportEnd::kStopped;
        }
        AppendEntry(settings, name, state, &listing);
      }
    }
    WriteProgress(out, state.FileCount);
  }
  out.WriteLine();
  return ImportEnd::kDone;
}

}  // namespace diz
