/*
 * Turns the name the program was started under into an archive format, and a format into its
 * display name and placement rule. The lookups by name and by format both scan the one table in
 * ProgramNames, so a new program needs its row there. The archive and member come from the end of
 * the argument list.
 */
#include "unarchiver/names.h"

#include "host/host.h"
#include "text/text.h"

namespace diz::unarc {

const std::vector<ProgramName>& ProgramNames() {
  static const std::vector<ProgramName> names = {
      {"DWC.EXE", Format::kDwc, "DWC"},     {"ZOO.EXE", Format::kZoo, "ZOO"},
      {"PKUNZIP.EXE", Format::kZip, "ZIP"}, {"PKUNPAK.EXE", Format::kArc, "ARC"},
      {"PAK.EXE", Format::kPak, "PAK"},     {"LHA.EXE", Format::kLha, "LHA"},
      {"ARJ.EXE", Format::kArj, "ARJ"},     {"SQZ.EXE", Format::kSqz, "SQZ"},
      {"RAR.EXE", Format::kRar, "RAR"},     {"UC.EXE", Format::kUc, "UC2"},
      {"JAR16", Format::kJar, "JAR"},       {"ACE", Format::kAce, "ACE"},
      {"UN7Z", Format::kSevenZ, "7z, CAB or ISO"}, {"UNTAR", Format::kTar, "tar"},
  };
  return names;
}

namespace {

// Windows names ignore case, and its copies of JAR16, ACE, UN7Z and UNTAR
// are JAR16.EXE and so on, which cmd.exe finds by those names.
bool NamesProgram(std::string_view base, std::string_view name) {
  // This exact comparison is the only one made on hosts other than Windows.
  if (base == name) return true;
  if (diz::kHostFamily != diz::HostFamily::kWindows) return false;
  const std::string upper = diz::UpperName(base);
  // On Windows jar16.exe becomes JAR16.EXE and matches JAR16. A name that already has .EXE gets no
  // second one, so ZOO.EXE.EXE matches nothing.
  return upper == name || (!name.ends_with(".EXE") && upper == std::string(name) + ".EXE");
}

}  // namespace

std::optional<Format> FormatForProgram(std::string_view argv0) {
  const std::string_view base = diz::NameOf(argv0);
  for (const ProgramName& p : ProgramNames())
    if (NamesProgram(base, p.name)) return p.format;
  return std::nullopt;
}

const char* FormatName(Format format) {
  for (const ProgramName& p : ProgramNames())
    if (p.format == format) return p.format_name;
  return "?";
}

Placement PlacementOf(Format format) {
  return format == Format::kSevenZ || format == Format::kTar ? Placement::kTopFolder : Placement::kAnyFolder;
}

std::optional<Request> RequestFromArgs(const std::vector<std::string>& args) {
  if (args.size() < 2) return std::nullopt;
  return Request{args[args.size() - 2], args[args.size() - 1]};
}

}  // namespace diz::unarc
