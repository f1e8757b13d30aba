#include "unarchiver/unace_reader.h"

#include <optional>
#include <string>
#include <vector>

#include "host/unarc_host.h"
#include "unarchiver/tool_reader.h"

namespace diz::unarc {
namespace {

constexpr std::size_t kOutputCap = 1 << 24;

// Why a run of unace failed, from its exit code where it has a known one.
std::string UnaceFailure(const ProcessResult& run, const std::string& what) {
  if (!run.started) return CouldNotRun(run, "unace");
  if (run.timed_out) return "unace took too long " + what;
  if (run.capped) return "unace printed too much " + what;
  const char* why = run.exit_code == 7    ? ": a member it would not write"
                    : run.exit_code == 9  ? ": CRC error"
                    : run.exit_code == 10 ? ": a member it cannot unpack"
                                          : "";
  return "unace failed " + what + why + " (exit code " + std::to_string(run.exit_code) + ")";
}

// The "N file(s)" that ends the total line, or -1 when the line is not one.
long long TotalFiles(std::string_view line) {
  std::size_t bar = line.rfind('|');
  if (bar == std::string_view::npos) return -1;
  std::vector<std::string_view> words = SplitFields(line.substr(bar + 1));
  std::uint64_t n = 0;
  if (words.size() != 2 || !ParseUnsigned(words[0], &n)) return -1;
  if (words[1] != (n == 1 ? "file" : "files")) return -1;
  return static_cast<long long>(n);
}

}  // namespace

bool ParseUnaceListing(std::string_view text, std::vector<Entry>* entries) {
  entries->clear();
  bool header = false;
  long long total = -1;
  for (std::string_view line : SplitLines(text)) {
    // A comment printed before the column titles may hold anything: the
    // last titles line starts the entries.
    if (line.substr(0, 13) == "Date    |Time") {
      header = true;
      entries->clear();
      total = -1;
      continue;
    }
    if (!header) continue;
    // DATE|TIME|PACKED|SIZE|RATIO|NAME, the name after a mark column
    // (' ', or '*' for an encrypted member).
    std::vector<std::string_view> cols;
    std::size_t pos = 0;
    for (int i = 0; i < 5; ++i) {
      std::size_t bar = line.find('|', pos);
      if (bar == std::string_view::npos) break;
      cols.push_back(line.substr(pos, bar - pos));
      pos = bar + 1;
    }
    if (cols.size() < 5) {  // the closing total line has three bars
      if (cols.size() == 3) total = TotalFiles(line);
      continue;
    }
    Entry e;
    std::vector<std::string_view> size = SplitFields(cols[3]);
    if (size.size() != 1 || !ParseUnsigned(size[0], &e.size)) return false;
    e.size_known = true;
    std::string_view name = line.substr(pos);
    if (!name.empty() && (name[0] == ' ' || name[0] == '*')) name.remove_prefix(1);
    e.name = std::string(name);
    e.index = entries->size();
    entries->push_back(std::move(e));
  }
  // unace ends the listing quietly at a header it cannot read, so the
  // count proves nothing about the archive's end; it does prove that no
  // line came from a comment or a name with a line break. unace lists
  // archives it cannot walk as empty ones: no entries is no listing.
  return header && total >= 0 && static_cast<std::size_t>(total) == entries->size() &&
         !entries->empty();
}

// unace reads the archive through a link in a private directory (it adds
// ".ace" to a name without a dot). `v` lists the names the way `x` writes
// them: '\' made '/', leading '/' dropped. unace refuses a name holding
// "..", but only on reaching it, after writing the members before it: such
// archives are refused from the listing. `t` checks every CRC, `x` extracts
// into the empty folder out/, and only a regular file at the chosen
// member's path, reached through no link, is read.
ReadResult ReadWithUnace(const std::string& archive, std::string_view member) {
  if (!ProgramOnPath("unace")) return Failed("unace is not installed");
  // A stop waits until the scratch directory is gone.
  DeferStop defer;
  ScratchDir dir("diz-unarc");
  if (dir.path().empty()) return Failed("cannot create a temporary directory");
  const std::string link = dir.path() + "/archive.ace";
  std::string reason;
  if (!MakeLink(archive, link, &reason)) return Failed(reason);
  const std::string out = dir.path() + "/out";
  if (!MakeDirectory(out)) return Failed("cannot create a temporary directory");

  auto ok = [](const ProcessResult& r) {
    return r.started && r.exit_code == 0 && !r.timed_out && !r.capped;
  };
  ProcessResult listing = RunBackend({"unace", "v", link}, kOutputCap);
  if (!ok(listing)) return Failed(UnaceFailure(listing, "to list the archive"));
  std::vector<Entry> entries;
  if (!ParseUnaceListing(listing.out, &entries)) return Failed("unace gave an unreadable listing");
  if (!ChooseMember(entries, member))
    return {ReadStatus::kNotFound, {}, "no " + std::string(member) + " in archive"};
  for (const Entry& e : entries) {
    if (e.name.find("..") != std::string::npos || (!e.name.empty() && e.name[0] == '/'))
      return Failed("unace refuses the member name " + e.name);
  }

  ProcessResult test = RunBackend({"unace", "t", "-y", link}, kOutputCap);
  if (!ok(test)) return Failed(UnaceFailure(test, "to test the archive"));
  ProcessResult run = RunBackend({"unace", "x", "-y", link}, kOutputCap, out);
  if (!ok(run)) return Failed(UnaceFailure(run, "to extract"));

  // The listing does not tell folders from files: what unace made of each
  // entry does.
  for (Entry& e : entries) e.regular = ReadRegularBelow(out, e.name, 0).has_value();
  std::optional<std::size_t> chosen = ChooseMember(entries, member);
  if (!chosen) return {ReadStatus::kNotFound, {}, "no " + std::string(member) + " in archive"};
  const Entry& entry = entries[*chosen];
  // A later entry of the same path has overwritten the earlier one.
  if (CountSameName(entries, entry.name) != 1)
    return Failed(entry.name + " is stored more than once");
  std::optional<std::string> data = ReadRegularBelow(out, entry.name, kMaxMemberBytes);
  if (!data) return Failed("unace did not extract " + entry.name + " as a file");
  if (!SizeMatches(entry, data->size(), kMaxMemberBytes))
    return Failed("size of " + entry.name + " from unace does not match the listing");
  return {ReadStatus::kOk, std::move(*data), {}};
}

}  // namespace diz::unarc
