// The clean-up pass over an arbitrary listing, against a plain model of
// it. The area holds files for some of the names the listing gives (in
// their own spelling, in lower or in upper case; hidden ones too), chosen
// by the input. Checked: the listing afterwards is the model's copy, every
// line ending in CR LF, every line that is no entry line copied byte for
// byte; one "Removed:" line per removed entry; no other file touched; the
// copy gone. The line classification is checked on every line too.
// The input also chooses replacements of some entry lines (as the pass
// that describes fallback entries makes them; some of them made for
// another line), and whether the rewrite cleans at all: the model puts
// each in where its line is and no continuation line follows, then
// cleans that.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "dos/console.h"
#include "dos/dos_files.h"
#include "dos/dos_names.h"
#include "dos/dos_search.h"
#include "dos/io_status.h"
#include "fuzz/fuzz_support.h"
#include "importer/cleanup.h"
#include "importer/listing.h"

namespace {

using namespace diz;
using namespace diz::fuzz;

constexpr const char* kArea = "area/";
constexpr std::size_t kWholeLine = static_cast<std::size_t>(-1);

bool StartsEntry(unsigned char c) {
  return (c >= 0x21 && c <= 0x27) || c == 0x2C || c == 0x2E || (c >= 0x30 && c <= 0x3E) ||
         (c >= 0x40 && c <= 0x5A);
}

// The first word of what a reading looks at (255 characters): blanks and
// tabs before it skipped, ended by a blank.
std::string_view FirstWord(std::string_view line) {
  line = line.substr(0, kMaxListingLine);
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  std::size_t stop = line.find(' ', start);
  return line.substr(start, stop == std::string_view::npos ? stop : stop - start);
}

void CheckClassification(const std::string& line) {
  const bool entry = !line.empty() && StartsEntry(static_cast<unsigned char>(line[0]));
  FUZZ_CHECK(IsEntryLine(line) == entry);
  FUZZ_CHECK(IsLookupLine(line) == (!line.empty() && line[0] != ' '));
  FUZZ_CHECK(IsContinuationLine(line) == (!line.empty() && line[0] == ' '));
  const std::string name = EntryName(line);
  FUZZ_CHECK(name.size() == FirstWord(line).size());
  FUZZ_CHECK(EntryNameEquals(line, name));
  FUZZ_CHECK(name.find(' ') == std::string::npos);
  // An entry line the importer would write names its file again.
  if (IsListableName(name) && name.size() <= 12 && UpperName(name) == name) {
    const std::string written = FormatEntryLine(name, line);
    FUZZ_CHECK(EntryName(written) == name && EntryNameEquals(written, name));
  }
}

// Whether the clean-up's search finds the entry's file among the DOS names
// of the area: the wildcards ? and * match, hidden (dot) names never do.
bool Found(const std::string& name, const std::set<std::string>& dos_names) {
  if (name.empty() || name.find('/') != std::string::npos) return false;
  const bool wild = name.find_first_of("*?") != std::string::npos;
  if (!wild && name[0] == '.') return false;
  for (const std::string& file : dos_names)
    if (file[0] != '.' && (wild ? MatchesWildcard(name, file) : name == file)) return true;
  return false;
}

struct Outcome {
  std::string listing;               // the copy, CR LF after every line
  std::vector<std::string> removed;  // the entry names reported
};

// The lines with the replacements put in: each where its line is the one
// it was made for and the next line is no continuation line.
std::vector<std::string> Replaced(const std::vector<std::string>& lines, const std::vector<Replacement>& replacements) {
  std::vector<std::string> out;
  std::size_t r = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    while (r < replacements.size() && replacements[r].line < i) ++r;
    const bool next_continues = i + 1 < lines.size() && !lines[i + 1].empty() && lines[i + 1][0] == ' ';
    if (r < replacements.size() && replacements[r].line == i && replacements[r].was == lines[i] && !next_continues) {
      for (const std::string& line : PlainLines(replacements[r].lines, kWholeLine, false)) out.push_back(line);
      continue;
    }
    out.push_back(lines[i]);
  }
  return out;
}

Outcome Model(const std::vector<std::string>& lines, const std::set<std::string>& dos_names, bool clean) {
  Outcome o;
  if (!clean) {
    for (const std::string& line : lines) o.listing += line + "\r\n";
    return o;
  }
  std::size_t i = 0;
  std::optional<std::string> pending;  // the line after a removed entry, any line
  for (;;) {
    std::string line;
    if (pending) {
      line = std::move(*pending);
      pending.reset();
    } else if (i < lines.size()) {
      line = lines[i++];
    } else {
      break;
    }
    const bool entry = !line.empty() && StartsEntry(static_cast<unsigned char>(line[0]));
    if (!entry || Found(EntryName(line), dos_names)) {
      o.listing += line + "\r\n";
      continue;
    }
    o.removed.push_back(EntryName(line));
    while (i < lines.size()) {
      const std::string& next = lines[i++];
      if (!next.empty() && next[0] == ' ') continue;
      pending = next;
      break;
    }
  }
  return o;
}

// Console text of a name: what may not reach the sysop's screen raw is
// shown as '?'.
std::string Shown(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

std::vector<std::string> RemovedLines(const std::string& out, bool clean) {
  if (!clean) {
    FUZZ_CHECK(out.empty());
    return {};
  }
  const std::string start = "\xFE Cleaning\r\n";
  FUZZ_CHECK(out.compare(0, start.size(), start) == 0);
  std::vector<std::string> names;
  const std::string prefix = "\xFE Removed: ";
  std::size_t pos = start.size();
  while (pos < out.size()) {
    std::size_t end = out.find("\r\n", pos);
    FUZZ_CHECK(end != std::string::npos);
    FUZZ_CHECK(out.compare(pos, prefix.size(), prefix) == 0);
    names.push_back(Shown(out.substr(pos + prefix.size(), end - pos - prefix.size())));
    pos = end + 2;
  }
  return names;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const diz::fuzz::InputClock clock;
  MemoryHost& host = TheMemoryHost();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = PlainLines(text, kWholeLine, true);
  for (const std::string& line : lines) CheckClassification(line);

  // The area: the listing, and files for some of the names it gives.
  host.Reset();
  TheConsole().Reset();
  host.dirs.insert(kArea);
  std::uint32_t h = HashOf(text);
  const std::string listing_path = std::string(kArea) + ((h & 1) ? "files.bbs" : "FILES.BBS");
  host.files[listing_path] = text;
  std::size_t made = 0;
  for (const std::string& line : lines) {
    std::string word(FirstWord(line));
    if (word.empty() || word.find('/') != std::string::npos || made >= 32) continue;
    h = Mix(h, static_cast<std::uint32_t>(word.size()));
    switch (h % 5) {
      case 0: case 1: break;  // missing
      case 2: word = LowerCaseCandidate(word); break;
      case 3: word = UpperName(word); break;
      default: break;  // as written
    }
    if (h % 5 < 2) continue;
    // A second spelling of the listing's or the copy's name would be
    // opened in their place.
    const std::string dos_name = UpperName(word);
    if (dos_name == kListingName || dos_name == kNewListingName) continue;
    const std::string path = kArea + word;
    if (host.files.count(path) != 0) continue;
    host.files[path] = "file " + std::to_string(made++);
  }
  const std::map<std::string, std::string> before = host.files;
  const std::string copy_path = HostPathOf(std::string(kArea) + kNewListingName);

  std::set<std::string> dos_names = {"FILES.BBS", "FILES.NEW"};
  for (const auto& [path, contents] : host.files) dos_names.insert(UpperName(path.substr(5)));

  // Replacements of some entry lines, beginning with the line's name as
  // the pass writes it; now and then one made for a line that is not
  // there any more.
  std::uint32_t r = HashOf(text, 0x9E3779B9u);
  const bool clean = (r & 3) != 0;
  std::vector<Replacement> replacements;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    r = Mix(r, static_cast<std::uint32_t>(i));
    if (r % 3 != 0 || lines[i].empty() || !StartsEntry(static_cast<unsigned char>(lines[i][0]))) continue;
    Replacement replacement;
    replacement.line = i;
    replacement.was = (r >> 8) % 5 == 0 ? lines[i] + "~" : lines[i];
    const std::string name = lines[i].substr(0, lines[i].find(' '));
    replacement.lines = name + " Described " + std::to_string(i) + "\r\n";
    if ((r >> 12) % 2 == 0) replacement.lines += FormatContinuationLine("more", '|') + "\r\n";
    replacements.push_back(std::move(replacement));
  }

  ImporterSettings settings;
  settings.AreaPath = kArea;
  if (clean) {
    CleanUpListing(settings, replacements);
  } else {
    ListingEdit edit;
    edit.replacements = replacements;
    RewriteListing(kArea, edit);
  }
  TheConsole().Flush();

  const Outcome want = Model(Replaced(lines, replacements), dos_names, clean);
  FUZZ_CHECK(IoStatus == 0);
  FUZZ_CHECK(host.OpenCount() == 0);
  FUZZ_CHECK(host.files.count(listing_path) == 1);
  const std::string& got = host.files[listing_path];
  if (got != want.listing && std::getenv("FUZZ_EXPLAIN") != nullptr) {
    // For finding out why: the files, the messages, and where the copies part.
    for (const auto& [path, contents] : before) std::fprintf(stderr, "file [%s]\n", path.c_str());
    std::fprintf(stderr, "console [%s]\n", host.out.c_str());
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(got.begin(), got.end(), want.listing.begin(), want.listing.end()).first - got.begin());
    const std::size_t from = at > 80 ? at - 80 : 0;
    std::fprintf(stderr, "differ at %zu\ngot:  [%s]\nwant: [%s]\n", at, got.substr(from, 160).c_str(),
                 want.listing.substr(from, 160).c_str());
  }
  FUZZ_CHECK(got == want.listing);
  FUZZ_CHECK(got.empty() || got.compare(got.size() - 2, 2, "\r\n") == 0);

  std::vector<std::string> shown;
  for (const std::string& name : want.removed) shown.push_back(Shown(name));
  FUZZ_CHECK(RemovedLines(host.out, clean) == shown);

  // Nothing else in the area changed; the copy took the listing's place.
  std::map<std::string, std::string> after = host.files;
  after.erase(listing_path);
  std::map<std::string, std::string> others = before;
  others.erase(listing_path);
  others.erase(copy_path);
  FUZZ_CHECK(after == others);
  return 0;
}
