// The stand-in's reading of today's kinds on any bytes: libarchive through
// a memory file, as UN7Z (7z, CAB, ISO 9660: the listing, then the chosen
// entry) and as UNTAR (tar, plain or in a gzip, bzip2, xz or zstd stream,
// in one pass to its end). No crash, no read out of bounds; a member
// within the cap, a failure that says why, the same answer twice, the
// file closed. The same bytes, read as a listing (a line an entry), hold
// the one-pass choice to the choice over the whole listing: whatever the
// latter picks, the former kept and picks too, and it never keeps more
// than four at a time.
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "unarchiver/archive_file.h"
#include "unarchiver/libarchive_reader.h"
#include "unarchiver/member.h"

using namespace diz;
using namespace diz::unarc;

namespace {

// Each line an entry: its first byte's low bits tell a file, a folder or
// a link, the rest is the name.
std::vector<Entry> ListingOf(std::string_view text) {
  std::vector<Entry> entries;
  while (!text.empty() && entries.size() < 200) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) continue;
    Entry e;
    e.folder = (line[0] & 3) == 1;
    e.regular = (line[0] & 3) == 0 || (line[0] & 3) == 3;
    e.name = std::string(line.substr(1));
    e.index = entries.size();
    entries.push_back(std::move(e));
  }
  return entries;
}

void CheckOnePassChoice(std::string_view text) {
  const std::vector<Entry> entries = ListingOf(text);
  for (std::string_view wanted : {"FILE_ID.DIZ", "readme"}) {
    OnePassChoice choice(wanted);
    std::set<std::size_t> kept;
    for (const Entry& e : entries) {
      if (choice.Next(e)) kept.insert(e.index);
      std::erase_if(kept, [&](std::size_t k) { return !choice.StillWanted(k); });
      FUZZ_CHECK(kept.size() <= 4);
    }
    const std::optional<std::size_t> chosen = ChooseMember(entries, wanted, Placement::kTopFolder);
    FUZZ_CHECK(choice.Chosen() == chosen);
    if (chosen) {
      FUZZ_CHECK(kept.count(*chosen) == 1);
      FUZZ_CHECK(entries[*chosen].regular);
    }
    if (choice.Settled()) FUZZ_CHECK(chosen.has_value() && kept.size() == 1);
  }
}

bool Same(const ReadResult& a, const ReadResult& b) {
  return a.status == b.status && a.data == b.data && a.reason == b.reason;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::MemoryHost& host = fuzz::TheMemoryHost();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckOnePassChoice(bytes);

  host.Reset();
  host.dirs.insert("area/");
  host.files["area/A"] = bytes;
  for (Format format : {Format::kSevenZ, Format::kTar}) {
    ReadResult first;
    for (int pass = 0; pass < 2; ++pass) {
      std::unique_ptr<File> file;
      const ArchiveFile archive = OpenArchive("area/A", &file);
      FUZZ_CHECK(archive.file != nullptr);
      const ReadResult r = ReadWithLibarchive(format, archive, "FILE_ID.DIZ");
      if (r.status == ReadStatus::kOk) FUZZ_CHECK(r.data.size() <= kMaxMemberBytes);
      if (r.status == ReadStatus::kFailed) FUZZ_CHECK(!r.reason.empty());
      FUZZ_CHECK(r.reason.find("lost the data") == std::string::npos);
      if (pass == 0) first = r;
      else FUZZ_CHECK(Same(first, r));
    }
    FUZZ_CHECK(host.OpenCount() == 0);
  }
  FUZZ_CHECK(host.files["area/A"] == bytes);
  return 0;
}
