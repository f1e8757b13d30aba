/*
 * Reads one archive member by running lsar and unar through ReadWithTool. ReadWithUnar only fills
 * in the steps: the command lines to list, test and extract, and the callbacks that interpret the
 * output. The JSON listing goes through ParseLsarListing, which turns it into Entry records. The
 * index kept in each record is what the test and extract commands later use to pick the member, so
 * no member name goes on a command line.
 */
#include "unarchiver/unar_reader.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "unarchiver/tool_reader.h"

namespace diz::unarc {
namespace {

// The format names lsar reports for each of ours.
bool FormatMatches(Format format, const std::string& name) {
  switch (format) {
    case Format::kZoo: return name == "Zoo";
    case Format::kArc: return name == "ARC";
    // A PAK archive passes under either name, but an ARC one reported as PAK is refused.
    case Format::kPak: return name == "ARC" || name == "PAK";
    case Format::kArj: return name == "ARJ";
    case Format::kRar: return name == "RAR";
    default: return false;
  }
}

bool Flag(const nlohmann::json& entry, const char* key) {
  auto v = entry.find(key);
  return v != entry.end() && ((v->is_boolean() && v->get<bool>()) ||
                              (v->is_number() && v->get<double>() != 0));
}

// The whole number of 0 or more at key, when there is one that fits.
std::optional<std::uint64_t> Count(const nlohmann::json& entry, const char* key) {
  auto v = entry.find(key);
  if (v == entry.end()) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_float()) {
    const double d = v->get<double>();
    // The upper bound is 2^64, the first double too large for the result; casting a value outside
    // the range would be undefined. NaN fails both comparisons.
    if (d >= 0 && d < 18446744073709551616.0) return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

std::string Text(const nlohmann::json& entry, const char* key) {
  auto v = entry.find(key);
  return v != entry.end() && v->is_string() ? v->get<std::string>() : std::string();
}

}  // namespace

bool ParseLsarListing(std::string_view text, Format format, std::vector<Entry>* entries) {
  entries->clear();
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  // Malformed JSON yields a discarded value instead of an exception, and is_object is false for
  // it.
  if (!doc.is_object() || !doc.contains("lsarFormatName")) return false;
  auto contents = doc.find("lsarContents");
  if (contents == doc.end() || !contents->is_array() ||
      !FormatMatches(format, Text(doc, "lsarFormatName")))
    return false;
  for (const nlohmann::json& item : *contents) {
    if (!item.is_object() || !item.contains("XADFileName")) return false;
    std::optional<std::uint64_t> index = Count(item, "XADIndex");
    // One item without a usable index fails the whole listing; entries then still holds the items
    // before it.
    if (!index) return false;
    Entry e;
    e.name = Text(item, "XADFileName");
    e.index = static_cast<std::size_t>(*index);
    if (std::optional<std::uint64_t> size = Count(item, "XADFileSize")) {
      e.size = *size;
      e.size_known = true;
    }
    e.regular = !Flag(item, "XADIsDirectory") && !Flag(item, "XADIsLink") &&
                !Flag(item, "XADIsResourceFork") && !Flag(item, "XADIsCharacterDevice") &&
                !Flag(item, "XADIsBlockDevice") && !Flag(item, "XADIsFIFO");
    if (std::optional<std::uint64_t> mode = Count(item, "XADPosixPermissions")) {
      // The mask keeps the POSIX file type bits. Mode 0100644 gives 0100000, a regular file;
      // 0120777 gives 0120000, a symbolic link, and is ruled out; a bare 0644 gives 0, which names
      // no type and leaves the flags' verdict standing.
      unsigned type = static_cast<unsigned>(*mode) & 0170000;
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
