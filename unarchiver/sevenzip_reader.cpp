#include "unarchiver/sevenzip_reader.h"
#include "unarchiver/seven_zip.h"

#include "host/unarc_host.h"
#include "unarchiver/tool_reader.h"

namespace diz::unarc {
namespace {

// A folder or a link shows as "+" in Folder, "D" in the DOS attributes or
// a mode string that does not start with '-'.
bool IsRegular(std::string_view folder, std::string_view attributes) {
  if (folder == "+") return false;
  for (std::string_view field : SplitFields(attributes)) {
    if (field.size() == 10 && std::string_view("-dlcbps").find(field[0]) != std::string_view::npos)
      return field[0] == '-';
    if (field.find('D') != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

bool ParseSevenZipListing(std::string_view text, std::vector<Entry>* entries) {
  entries->clear();
  Entry current;
  bool in_record = false;
  std::string folder, attributes;
  auto finish = [&] {
    if (!in_record) return;
    current.regular = IsRegular(folder, attributes);
    current.index = entries->size();
    entries->push_back(current);
    current = Entry();
    folder.clear();
    attributes.clear();
    in_record = false;
  };
  for (std::string_view line : SplitLines(text)) {
    std::size_t eq = line.find(" = ");
    if (eq == std::string_view::npos) {
      if (line.empty()) finish();
      continue;
    }
    std::string_view key = line.substr(0, eq);
    std::string_view value = line.substr(eq + 3);
    if (key == "Path") {
      finish();
      in_record = true;
      current.name = std::string(value);
    } else if (!in_record) {
      continue;
    } else if (key == "Size") {
      current.size_known = ParseUnsigned(value, &current.size);
    } else if (key == "Folder") {
      folder = std::string(value);
    } else if (key == "Attributes") {
      attributes = std::string(value);
    }
  }
  finish();
  return true;
}

// The -t switch that names the format to 7-Zip.
std::string TypeSwitch(Format format) {
  switch (format) {
    case Format::kArj: return "-tarj";
    case Format::kLha: return "-tlzh";
    case Format::kRar: return "-trar";
    default: return "-tzip";
  }
}

ReadResult ReadWithSevenZip(Format format, const std::string& archive, std::string_view member) {
  const std::string type = TypeSwitch(format);
  const std::string program = FindSevenZip();
  if (program.empty()) return Failed(std::string(kSevenZipName) + " is not installed");
  ToolSteps steps;
  steps.tool = kSevenZipName;
  steps.list_argv = {program, "l", "-slt", "-ba", "-bd", type, "--", archive};
  steps.parse = ParseSevenZipListing;
  steps.extract_argv = [&](const Entry& entry, const std::vector<Entry>& entries) {
    // -spd: the name is not a wildcard; -ssc: nor is it matched
    // case-insensitively. A name given twice would come out twice.
    if (entry.name.empty() || entry.name[0] == '@' || CountSameName(entries, entry.name) != 1)
      return std::vector<std::string>{};
    return std::vector<std::string>{program, "e", "-so", "-spd", "-ssc", "-bd", "-y", type, "--",
                                    archive, entry.name};
  };
  return ReadWithTool(steps, member);
}

}  // namespace diz::unarc
