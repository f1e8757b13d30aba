#include "unarchiver/unar_reader.h"

#include "unarchiver/json.h"
#include "unarchiver/tool_reader.h"

namespace diz::unarc {
namespace {

// The format names lsar reports for each of ours.
bool FormatMatches(Format format, const std::string& name) {
  switch (format) {
    case Format::kZoo: return name == "Zoo";
    case Format::kArc: return name == "ARC";
    case Format::kPak: return name == "ARC" || name == "PAK";
    case Format::kArj: return name == "ARJ";
    case Format::kRar: return name == "RAR";
    default: return false;
  }
}

bool Flag(const JsonValue& entry, const char* key) {
  const JsonValue* v = entry.Find(key);
  return v != nullptr && ((v->type == JsonValue::Type::kBool && v->boolean) ||
                          (v->type == JsonValue::Type::kNumber && v->number != 0));
}

}  // namespace

bool ParseLsarListing(std::string_view text, Format format, std::vector<Entry>* entries) {
  entries->clear();
  std::optional<JsonValue> doc = ParseJson(text);
  if (!doc) return false;
  const JsonValue* name = doc->Find("lsarFormatName");
  const JsonValue* contents = doc->Find("lsarContents");
  if (name == nullptr || contents == nullptr || contents->type != JsonValue::Type::kArray ||
      !FormatMatches(format, name->text))
    return false;
  for (const JsonValue& item : contents->items) {
    const JsonValue* file_name = item.Find("XADFileName");
    const JsonValue* index = item.Find("XADIndex");
    if (file_name == nullptr || index == nullptr || index->type != JsonValue::Type::kNumber)
      return false;
    Entry e;
    e.name = file_name->text;
    e.index = static_cast<std::size_t>(index->number);
    if (const JsonValue* size = item.Find("XADFileSize");
        size != nullptr && size->type == JsonValue::Type::kNumber && size->number >= 0) {
      e.size = static_cast<std::uint64_t>(size->number);
      e.size_known = true;
    }
    e.regular = !Flag(item, "XADIsDirectory") && !Flag(item, "XADIsLink") &&
                !Flag(item, "XADIsResourceFork") && !Flag(item, "XADIsCharacterDevice") &&
                !Flag(item, "XADIsBlockDevice") && !Flag(item, "XADIsFIFO");
    if (const JsonValue* mode = item.Find("XADPosixPermissions");
        mode != nullptr && mode->type == JsonValue::Type::kNumber) {
      unsigned type = static_cast<unsigned>(mode->number) & 0170000;
      if (type != 0 && type != 0100000) e.regular = false;
    }
    entries->push_back(std::move(e));
  }
  return true;
}

ReadResult ReadWithUnar(Format format, const std::string& archive, std::string_view member) {
  ToolSteps steps;
  steps.tool = "unar";
  steps.programs = {"lsar", "unar"};
  steps.list_argv = {"lsar", "-ja", "-nr", archive};
  steps.parse = [format](std::string_view text, std::vector<Entry>* entries) {
    return ParseLsarListing(text, format, entries);
  };
  // unar -o - prints a member without checking its CRC; lsar -t checks.
  steps.test_argv = [&](const Entry& entry) {
    return std::vector<std::string>{"lsar", "-t", "-nr", "-i", archive,
                                    std::to_string(entry.index)};
  };
  steps.test_ok = [](const ProcessResult& run, const Entry&) {
    return run.out.find("1 passed, 0 failed.") != std::string::npos;
  };
  steps.extract_argv = [&](const Entry& entry, const std::vector<Entry>&) {
    return std::vector<std::string>{"unar", "-q", "-o", "-", "-nr", "-i", archive,
                                    std::to_string(entry.index)};
  };
  return ReadWithTool(steps, member);
}

}  // namespace diz::unarc
