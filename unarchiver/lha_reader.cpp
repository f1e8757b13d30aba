#include "unarchiver/lha_reader.h"

#include "unarchiver/tool_reader.h"

namespace diz::unarc {

bool ParseLhaListing(std::string_view text, std::vector<Entry>* entries) {
  entries->clear();
  int rulers = 0;
  for (std::string_view line : SplitLines(text)) {
    if (line.substr(0, 10) == "----------") {
      ++rulers;
      continue;
    }
    if (rulers != 1) continue;
    // PERMS [UID/GID] SIZE RATIO MONTH DAY YEAR-OR-TIME NAME
    std::vector<std::string_view> fields = SplitFields(line);
    std::size_t ratio = 1;
    while (ratio < fields.size() && fields[ratio].back() != '%' && fields[ratio] != "******")
      ++ratio;
    if (ratio + 4 >= fields.size()) return false;
    Entry e;
    if (!ParseUnsigned(fields[ratio - 1], &e.size)) return false;
    e.size_known = true;
    const char* after_date = fields[ratio + 3].data() + fields[ratio + 3].size();
    std::string_view rest = line.substr(after_date - line.data());
    std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return false;
    e.name = std::string(rest.substr(start));
    const char type = fields[0][0];
    e.regular = (type == '-' || type == '[') && e.name.back() != '/';
    if (type == 'l') e.name = e.name.substr(0, e.name.find(" -> "));
    e.index = entries->size();
    entries->push_back(std::move(e));
  }
  // lha lists any other file as an empty archive: no entries is no
  // listing.
  return rulers >= 2 && !entries->empty();
}

ReadResult ReadWithLhasa(const std::string& archive, std::string_view member) {
  ToolSteps steps;
  steps.tool = "lha";
  steps.programs = {"lha"};
  steps.list_argv = {"lha", "l", archive};
  steps.parse = ParseLhaListing;
  // lha p prints a member without checking its CRC; lha t checks.
  steps.test_argv = [&](const Entry& entry) {
    return std::vector<std::string>{"lha", "tq", archive, entry.name};
  };
  steps.extract_argv = [&](const Entry& entry, const std::vector<Entry>& entries) {
    // lha matches names as wildcards: only plain names select one entry.
    if (entry.name.find_first_of("*?[") != std::string::npos ||
        CountSameName(entries, entry.name) != 1)
      return std::vector<std::string>{};
    return std::vector<std::string>{"lha", "pq", archive, entry.name};
  };
  return ReadWithTool(steps, member);
}

}  // namespace diz::unarc
