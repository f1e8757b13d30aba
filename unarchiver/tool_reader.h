// What the back ends that run a program have in common: checking that
// the program exists, choosing the member from their listing, and judging
// the program's output against the listing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/processes.h"
#include "unarchiver/member.h"
#include "unarchiver/status.h"

namespace diz::unarc {

using diz::ProcessResult;

// Parses a listing; false when the text is not one.
using ListingParser = std::function<bool(std::string_view text, std::vector<Entry>* entries)>;

struct ToolSteps {
  std::string tool;                                  // program name, for messages
  std::vector<std::string> programs;                 // all must be on PATH
  std::vector<std::string> list_argv;                // prints the listing
  ListingParser parse;
  // Optional integrity test of the chosen entry; must exit 0 and, when
  // test_ok is set, its output must satisfy it. Skipped for members past
  // the cap, which are kept cut short.
  std::function<std::vector<std::string>(const Entry&)> test_argv;
  std::function<bool(const ProcessResult&, const Entry&)> test_ok;
  // Writes exactly the chosen entry to standard output. Empty when the
  // entry cannot be selected unambiguously by this program.
  std::function<std::vector<std::string>(const Entry&, const std::vector<Entry>&)> extract_argv;
  // Where the format keeps the description.
  Placement placement = Placement::kAnyFolder;
  // The standard input of the listing and extraction runs, when they read
  // the archive from there; nothing: the null device.
  std::optional<std::string> input;
};

ReadResult ReadWithTool(const ToolSteps& steps, std::string_view member);

constexpr int kBackendSeconds = 10;
constexpr std::size_t kBackendErrKeep = 8192;

// Runs a back-end program (looked up along the absolute elements of PATH)
// with no shell, standard input from input (else /dev/null), in a process group of its
// own that ends with this program, for at most kBackendSeconds. Output
// past out_cap ends it. A program that is there but could not be started
// (no memory, no process left, a file that cannot be run) is started once
// more after kStartRetryPauseMs: a start failure is the host's, not the
// archive's.
ProcessResult RunBackend(std::vector<std::string> argv, std::size_t out_cap,
                         const std::string& cwd = "", const std::optional<std::string>& input = std::nullopt);

// "TOOL could not be run: WHY", for a run that did not start.
std::string CouldNotRun(const ProcessResult& run, const std::string& tool);

// The result of a run that did not start: the host's failure, unless the
// program was not found (it may have gone since it was looked up), which
// lets the next back end try.
ReadResult NotStarted(const ProcessResult& run, const std::string& tool);

// Whether a program of that name is on PATH (absolute elements only).
bool ProgramOnPath(const std::string& name);

// The judgement of an extraction run against the listed entry.
ReadResult JudgeExtraction(const ProcessResult& run, const Entry& entry, const std::string& tool);

std::vector<std::string_view> SplitLines(std::string_view text);
std::vector<std::string_view> SplitFields(std::string_view line);  // on blanks and tabs
bool ParseUnsigned(std::string_view text, std::uint64_t* value);

}  // namespace diz::unarc
