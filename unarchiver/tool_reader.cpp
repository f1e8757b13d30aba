/*
 * Gets one member out of an archive by running an outside program: once to list the entries, once
 * more to test the chosen one where the steps supply a test, and a last time to extract it.
 * ReadWithTool drives that order and stops at the first step that fails; the listing must come
 * first, as the later commands are built from the entry chosen in it. Every run goes through
 * RunBackend with the same input, and its captured output is the only thing passed on. The
 * splitting and number helpers keep no state.
 */
#include "unarchiver/tool_reader.h"

namespace diz::unarc {
namespace {

// Bounds the output of both the listing and the test. A listing that reaches it is refused, since
// an entry past the cut could have changed the choice.
constexpr std::size_t kListingCap = 16 * 1048576;

std::string FirstLine(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  return std::string(text.substr(0, text.find_first_of("\r\n")));
}

// A missing program stays missing, so this decides both that a start is not tried again and that
// the failure is not put down to the host.
bool IsNotFound(const ProcessResult& run) { return run.error == kFileNotFound || run.error == kPathNotFound; }

std::string FailureReason(const ProcessResult& run, const std::string& tool, const char* what) {
  if (run.timed_out) return tool + " took too long " + what;
  std::string line = FirstLine(run.err);
  if (line.empty()) line = "exit code " + std::to_string(run.exit_code);
  return tool + " failed " + what + ": " + line;
}

}  // namespace

ProcessResult RunBackend(std::vector<std::string> argv, std::size_t out_cap,
                         const std::string& cwd, const std::optional<std::string>& input) {
  ProcessRequest request;
  request.stdin_data = input;
  request.argv = std::move(argv);
  request.out_cap = out_cap;
  request.err_keep = kBackendErrKeep;
  request.cwd = cwd;
  request.seconds = kBackendSeconds;
  request.die_with_parent = true;
  // The request is captured by reference and left intact, so a second start can use it. Only a run
  // that never started qualifies; one that started and failed is kept as it is.
  return StartedOnceMore([&] { return RunProcess(request); },
                         [](const ProcessResult& run) { return !run.started && !IsNotFound(run); });
}

ReadResult NotStarted(const ProcessResult& run, const std::string& tool) {
  if (IsNotFound(run)) return Failed(CouldNotRun(run, tool));
  return {ReadStatus::kHostFailure, {}, CouldNotRun(run, tool)};
}

std::string CouldNotRun(const ProcessResult& run, const std::string& tool) {
  const std::string why = run.error_text.empty() ? std::string() : ": " + run.error_text;
  return tool + " could not be run" + why;
}

bool ProgramOnPath(const std::string& name) {
  return !FindProgram(name, ProgramSearchPath()).empty();
}

// The views point into text, which must outlive them. "a\r\n\nb\n" gives "a", "" and "b": blank
// lines are kept, but a final newline adds none.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Without this, npos + 1 would wrap to 0, nothing would be removed, and the loop would not
    // end.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while ((pos = line.find_first_not_of(" \t", pos)) != std::string_view::npos) {
    std::size_t end = line.find_first_of(" \t", pos);
    fields.push_back(line.substr(pos, end == std::string_view::npos ? end : end - pos));
    // After the last field this may be npos, from which the next search finds nothing and ends the
    // loop.
    pos = end;
  }
  return fields;
}

bool ParseUnsigned(std::string_view text, std::uint64_t* value) {
  // Nineteen digits reach at most 10^19 - 1, below 2^64, so the sum cannot overflow. On failure
  // *value is left untouched.
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  *value = v;
  return true;
}

ReadResult JudgeExtraction(const ProcessResult& run, const Entry& entry, const std::string& tool) {
  if (!run.started) return NotStarted(run, tool);
  // Looked at before the exit code, so a run cut at the cap is judged by the listed size alone.
  if (run.capped) {
    // More output than a listed short member: the program gave more than
    // the one entry.
    if (entry.size_known && entry.size <= kMaxMemberBytes)
      return Failed(tool + " wrote more than " + entry.name + " holds");
    // The listed size is unknown or above the cap, so the bytes up to the cut count as the member.
    return {ReadStatus::kOk, run.out, {}};
  }
  if (run.exit_code != 0 || run.timed_out) return Failed(FailureReason(run, tool, "to extract"));
  if (!SizeMatches(entry, run.out.size(), kMaxMemberBytes))
    return Failed("size of " + entry.name + " from " + tool + " does not match the listing");
  return {ReadStatus::kOk, run.out, {}};
}

ReadResult ReadWithTool(const ToolSteps& steps, std::string_view member) {
  for (const std::string& program : steps.programs)
    if (!ProgramOnPath(program)) return Failed(program + " is not installed");
  ProcessResult listing = RunBackend(steps.list_argv, kListingCap, "", steps.input);
  if (!listing.started) return NotStarted(listing, steps.tool);
  if (listing.exit_code != 0 || listing.capped) return Failed(FailureReason(listing, steps.tool, "to list"));
  std::vector<Entry> entries;
  if (!steps.parse(listing.out, &entries))
    return Failed(steps.tool + " gave a listing that cannot be read");
  std::optional<std::size_t> chosen = ChooseMember(entries, member, steps.placement);
  if (!chosen) return {ReadStatus::kNotFound, {}, "no " + std::string(member) + " in archive"};
  const Entry& entry = entries[*chosen];
  std::vector<std::string> extract = steps.extract_argv(entry, entries);
  if (extract.empty()) return Failed(steps.tool + " cannot select " + entry.name + " alone");
  // Only the start of such a member is kept, so the whole of it is not tested first.
  bool past_cap = entry.size_known && entry.size > kMaxMemberBytes;
  if (steps.test_argv && !past_cap) {
    ProcessResult test = RunBackend(steps.test_argv(entry), kListingCap, "", steps.input);
    if (!test.started) return NotStarted(test, steps.tool);
    if (test.exit_code != 0 || test.capped || (steps.test_ok && !steps.test_ok(test, entry)))
      return Failed(entry.name + " is damaged (" + steps.tool + " test failed)");
  }
  return JudgeExtraction(RunBackend(extract, kMaxMemberBytes, "", steps.input), entry, steps.tool);
}

}  // namespace diz::unarc
