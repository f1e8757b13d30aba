#include "unarchiver/sevenzip_reader.h"
#include "unarchiver/seven_zip.h"

#include <algorithm>

#include "host/unarc_host.h"
#include "unarchiver/signatures.h"
#include "unarchiver/tool_reader.h"

namespace diz::unarc {
namespace {

// The type of a record by its fields: a folder shows as "+" in Folder, "D"
// in the DOS attributes or a mode string (in Attributes, or Mode for a
// tar) that starts with 'd'; a link by a mode string that starts with
// another letter, or by the target of a tar's link.
struct Kind {
  bool regular = true;
  bool folder = false;
};

Kind KindOf(std::string_view folder, std::string_view attributes, std::string_view mode, bool link) {
  Kind kind;
  kind.folder = folder == "+";
  auto by_mode = [&](std::string_view field) {
    if (field.size() != 10 || std::string_view("-dlcbps").find(field[0]) == std::string_view::npos) return false;
    kind.folder = kind.folder || field[0] == 'd';
    kind.regular = field[0] == '-';
    return true;
  };
  for (std::string_view field : SplitFields(attributes)) {
    if (by_mode(field)) break;
    if (field.find('D') != std::string_view::npos) {
      kind.folder = true;
      break;
    }
  }
  by_mode(mode);
  if (kind.folder || link) kind.regular = false;
  return kind;
}

}  // namespace

bool ParseSevenZipListing(std::string_view text, std::vector<Entry>* entries) {
  entries->clear();
  Entry current;
  bool in_record = false, link = false;
  std::string folder, attributes, mode;
  auto finish = [&] {
    if (!in_record) return;
    const Kind kind = KindOf(folder, attributes, mode, link);
    current.regular = kind.regular;
    current.folder = kind.folder;
    current.index = entries->size();
    entries->push_back(current);
    current = Entry();
    folder.clear();
    attributes.clear();
    mode.clear();
    in_record = link = false;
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
    } else if (key == "Mode") {
      mode = std::string(value);
    } else if (key == "Symbolic Link" || key == "Hard Link") {
      link = link || !value.empty();
    }
  }
  finish();
  return true;
}

std::string TypeSwitch(Format format, std::string_view head) {
  switch (format) {
    case Format::kArj: return "-tarj";
    case Format::kLha: return "-tlzh";
    case Format::kRar: return "-trar";
    case Format::kSevenZ:
      return IsSevenZipMark(head) ? "-t7z" : IsCabMark(head) ? "-tcab" : "-tiso";
    case Format::kTar:
      switch (StreamOf(head)) {
        case Stream::kGzip: return "-tgzip";
        case Stream::kBzip2: return "-tbzip2";
        case Stream::kXz: return "-txz";
        case Stream::kZstd: return "-tzstd";
        case Stream::kNone: break;
      }
      return "-ttar";
    default: return "-tzip";
  }
}

std::size_t InnerTarCap(std::uint64_t archive_size) {
  constexpr std::uint64_t kMost = std::uint64_t{512} << 20;
  const std::uint64_t allowed = (std::uint64_t{64} << 20) + std::min<std::uint64_t>(archive_size, kMost) * 64;
  return static_cast<std::size_t>(std::min(allowed, kMost));
}

namespace {

// The archive's first block, for its type.
std::string HeadOf(const ArchiveFile& archive) {
  std::string head(kTarBlock, '\0');
  std::size_t got = 0;
  if (archive.file == nullptr || archive.file->Read(0, head.data(), head.size(), &got) != kOk) got = 0;
  head.resize(got);
  return head;
}

}  // namespace

ReadResult ReadWithSevenZip(Format format, const ArchiveFile& archive, std::string_view member) {
  const std::string program = FindSevenZip();
  if (program.empty()) return Failed(std::string(kSevenZipName) + " is not installed");
  const bool sniffed = format == Format::kSevenZ || format == Format::kTar;
  std::string type = TypeSwitch(format, sniffed ? HeadOf(archive) : std::string());
  ToolSteps steps;
  steps.tool = kSevenZipName;
  steps.placement = PlacementOf(format);
  // The archive as 7-Zip is given it: by its path, or on standard input.
  std::vector<std::string> source = {"--", archive.path};
  if (format == Format::kTar && type != "-ttar") {
    // 7-Zip's console program opens no tar inside a stream: it decodes the
    // stream, and reads the tar it gave from standard input.
    ProcessResult inner =
        RunBackend({program, "e", "-so", "-bd", type, "--", archive.path}, InnerTarCap(archive.size));
    if (!inner.started) return NotStarted(inner, steps.tool);
    if (inner.capped)
      return Failed(readers::Failure::kUnsupported, "the tar inside the stream is larger than " +
                                                        std::to_string(InnerTarCap(archive.size) >> 20) + " MiB");
    if (inner.exit_code != 0 || inner.timed_out)
      return Failed(readers::Failure::kDamaged, std::string(kSevenZipName) + " could not decode the stream");
    if (!IsTarHeader(inner.out)) return {ReadStatus::kNotFound, {}, "no tar inside the compressed stream"};
    steps.input = std::move(inner.out);
    type = "-ttar";
    source = {"-si"};
  }
  steps.list_argv = {program, "l", "-slt", "-ba", "-bd", type};
  steps.list_argv.insert(steps.list_argv.end(), source.begin(), source.end());
  steps.parse = ParseSevenZipListing;
  const bool from_input = steps.input.has_value();
  steps.extract_argv = [&](const Entry& entry, const std::vector<Entry>& entries) {
    // -spd: the name is not a wildcard; -ssc: nor is it matched
    // case-insensitively. A name given twice would come out twice.
    if (entry.name.empty() || entry.name[0] == '@' || CountSameName(entries, entry.name) != 1)
      return std::vector<std::string>{};
    std::vector<std::string> argv = {program, "e", "-so", "-spd", "-ssc", "-bd", "-y", type};
    if (from_input) argv.push_back("-si");
    argv.push_back("--");
    if (!from_input) argv.push_back(archive.path);
    argv.push_back(entry.name);
    return argv;
  };
  return ReadWithTool(steps, member);
}

}  // namespace diz::unarc
