/*
 * Describes nomarch to the shared ReadWithTool as a set of steps: how to list the archive, parse
 * the listing, test an entry and extract it. The parser fills the entries that the test and
 * extract steps later receive.
 */
#include "unarchiver/nomarch_reader.h"

#include "unarchiver/tool_reader.h"

namespace diz::unarc {

bool ParseNomarchListing(std::string_view text, std::vector<Entry>* entries) {
  entries->clear();
  for (std::string_view line : SplitLines(text)) {
    if (line.empty()) continue;
    // NAME<blanks>\tMETHOD (NAME)\tPACKED SIZE DATE TIME CRC
    std::size_t tab1 = line.find('\t');
    std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    // A missing first tab is passed on as npos, so this one check covers a line lacking either
    // tab.
    if (tab2 == std::string_view::npos) return false;
    std::string_view name = line.substr(0, tab1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::vector<std::string_view> fields = SplitFields(line.substr(tab2 + 1));
    Entry e;
    // The first field is the packed size and the second the full size, which is the one kept. One
    // bad line refuses the whole listing.
    if (fields.size() < 2 || !ParseUnsigned(fields[1], &e.size)) return false;
    e.size_known = true;
    e.name = std::string(name);
    e.index = entries->size();
    entries->push_back(std::move(e));
  }
  return true;
}

ReadResult ReadWithNomarch(const std::string& archive, std::string_view member) {
  ToolSteps steps;
  steps.tool = "nomarch";
  steps.programs = {"nomarch"};
  steps.list_argv = {"nomarch", "-U", "-lv", archive};
  steps.parse = ParseNomarchListing;
  // nomarch -p prints a member whatever its CRC; -t checks it and says
  // "ok" per member, exiting 0 either way.
  steps.test_argv = [&](const Entry& entry) {
    return std::vector<std::string>{"nomarch", "-U", "-t", archive, entry.name};
  };
  steps.test_ok = [](const ProcessResult& run, const Entry& entry) {
    std::vector<std::string_view> lines = SplitLines(run.out);
    if (lines.size() != 1) return false;
    std::vector<std::string_view> fields = SplitFields(lines[0]);
    // Exactly one line of two fields is accepted, so a warning or a second member in the output
    // counts as a failed test.
    return fields.size() == 2 && fields[0] == entry.name && fields[1] == "ok";
  };
  steps.extract_argv = [&](const Entry& entry, const std::vector<Entry>& entries) {
    // An empty command is returned when the name cannot be trusted to select one member: it may
    // act as a pattern, look like an option, contain a blank or occur twice.
    if (entry.name.empty() || entry.name.find_first_of("*?[ ") != std::string::npos ||
        entry.name[0] == '-' || CountSameName(entries, entry.name) != 1)
      return std::vector<std::string>{};
    return std::vector<std::string>{"nomarch", "-U", "-p", archive, entry.name};
  };
  return ReadWithTool(steps, member);
}

}  // namespace diz::unarc
