/*
 * Reads a ZIP member by running unzip through ReadWithTool. ParseZipinfoListing cuts the text
 * listing into entries, and the chosen entry is then given to unzip as a name pattern, not an
 * index. UnzipLiteralPattern therefore brackets wildcards, and the extract step builds no command
 * for a name that cannot be singled out.
 */
#include "unarchiver/unzip_reader.h"

#include "unarchiver/tool_reader.h"

namespace diz::unarc {

bool ParseZipinfoListing(std::string_view text, std::vector<Entry>* entries) {
  entries->clear();
  for (std::string_view line : SplitLines(text)) {
    // perms version os size type csize method date time name
    std::size_t pos = 0;
    std::vector<std::string_view> fields;
    // Only nine fields are split off, so the name keeps its spaces: after "-rw-r--r-- 3.0 unx 12
    // tx 10 defN 24-Jan-01 10:00", pos rests on the space before "a b.txt".
    while (fields.size() < 9) {
      pos = line.find_first_not_of(' ', pos);
      if (pos == std::string_view::npos) break;
      std::size_t end = line.find(' ', pos);
      if (end == std::string_view::npos) break;
      fields.push_back(line.substr(pos, end - pos));
      pos = end;
    }
    // Header and summary lines fall out here or at the size check, without failing the listing.
    if (fields.size() < 9 || pos + 1 >= line.size()) continue;
    Entry e;
    if (!ParseUnsigned(fields[3], &e.size)) continue;
    e.size_known = true;
    e.name = std::string(line.substr(pos + 1));
    char type = fields[0].empty() ? '?' : fields[0][0];
    e.regular = type == '-' && !e.name.empty() && e.name.back() != '/';
    e.index = entries->size();
    entries->push_back(std::move(e));
  }
  return true;
}

std::string UnzipLiteralPattern(const std::string& name) {
  std::string pattern;
  for (char c : name) {
    if (c == '\\' || c == ']') return {};
    // A one-character set matches just that character: "a*b" becomes "a[*]b".
    if (c == '*' || c == '?' || c == '[') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

ReadResult ReadWithUnzip(const std::string& archive, std::string_view member) {
  ToolSteps steps;
  steps.tool = "unzip";
  steps.programs = {"unzip"};
  steps.list_argv = {"unzip", "-Zl", archive};
  steps.parse = ParseZipinfoListing;
  // unzip -p reports a bad CRC only after it has printed the data, so the
  // entry is tested first.
  steps.test_argv = [&](const Entry& entry) {
    return std::vector<std::string>{"unzip", "-tqq", archive, UnzipLiteralPattern(entry.name)};
  };
  steps.extract_argv = [&](const Entry& entry, const std::vector<Entry>& entries) {
    std::string pattern = UnzipLiteralPattern(entry.name);
    // A leading dash would read as an option, and a repeated name would match several members.
    if (pattern.empty() || entry.name[0] == '-' || CountSameName(entries, entry.name) != 1)
      return std::vector<std::string>{};
    return std::vector<std::string>{"unzip", "-p", "-qq", archive, pattern};
  };
  return ReadWithTool(steps, member);
}

}  // namespace diz::unarc
