#include "collector/gleano.h"

#include "dos/console.h"
#include "dos/dos_search.h"
#include "dos/io_status.h"
#include "dos/text_file.h"
#include "extract/description.h"
#include "extract/program_run.h"
#include "host/host.h"
#include "text/text.h"

namespace diz {

namespace {

void WriteUsage(Console& out) {
  out.WritePrefixed("Syntax : GLEANO path\\wildcard");
  out.WritePrefixed("Example: GLEANO C:\\VOSKAR\\HOST\\AREA1\\*.*");
  out.WriteLine("         : GLEANO C:\\VOSKAR\\HOST\\AREA1\\*.ZIP");
}

constexpr ProgramFace kGleano{"gleano", "GLEANO", 39, WriteUsage};

void WriteEntry(TextFile& report, const std::string& name, const DescriptionBuffer& desc) {
  report.WriteLine("File: " + name);
  report.WriteLine("");
  for (std::size_t i = 0; i < desc.DescCount; ++i) report.WriteLine(desc.DescLines[i]);
  report.WriteLine("");
}

}  // namespace

bool IsSkippedName(const std::string& name) {
  for (const char* text : {".TXT", ".BBS", ".LST", ".BAT", ".BAK"})
    if (name.find(text) != std::string::npos) return true;
  return false;
}

namespace {

enum class Section { kWritten, kPathNotFound, kStopped };

// One parameter's section of the report: its header and an entry for every
// matching file that is not skipped.
Section CollectSection(const std::string& parameter, TextFile& report) {
  Console& out = TheConsole();
  // The mask is used as typed: host names keep their case, and the shell
  // has already split the command line.
  const std::string search_mask = KeepFirst(parameter);
  DirectorySearch search;
  int status = search.First(search_mask);
  if (status == kPathNotFound) {
    // A directory that does not exist adds nothing to the report: the
    // header is written only once the search has started.
    out.WritePrefixed("Path not found");
    return Section::kPathNotFound;
  }
  report.WriteLine("");
  report.WriteLine("Extract of: " + search_mask);
  report.WriteLine("");
  const std::string area_path = NormalizeDirectory(DirectoryPart(search_mask));
  const ExtractSettings settings{kNotFoundLine, ""};
  DescriptionBuffer desc;
  for (; status == kOk; status = search.Next()) {
    const std::string& name = search.name();
    if (IsSkippedName(name)) continue;
    if (!WorkPlaceWritable()) {
      out.WritePrefixed(kWorkPlaceMessage);
      return Section::kStopped;
    }
    out.WriteLine("File: " + ConsoleName(name));
    if (ExtractDescription(area_path, name, search.host_name(), settings, &desc) == Extraction::kStopped) {
      out.WritePrefixed(kWorkPlaceMessage);
      return Section::kStopped;
    }
    WriteEntry(report, name, desc);
  }
  return Section::kWritten;
}

}  // namespace

int RunCollector(const std::vector<std::string>& args) {
  ProgramRun run;  // what the run keeps from file to file
  if (const std::optional<int> end = StartProgram(kGleano, args)) return *end;
  Console& out = TheConsole();

  TextFile report;
  // The current directory may be one that anybody can write (/tmp): a
  // link or a file planted there by another user is not written.
  if (!report.Create(kReportName, kTextBuffer, LinkRule::kTrusted)) {
    TakeIoStatus();
    out.WritePrefixed("Could not create GLEANO.TXT");
    out.Flush();
    return kExitFailed;
  }
  // Each parameter as if it were the only one (a shell expands an
  // unquoted wildcard into one parameter per file), in one report.
  bool written = false, all_found = true;
  for (const std::string& parameter : args) {
    const Section section = CollectSection(parameter, report);
    if (section == Section::kStopped) {
      // The report keeps what was written before.
      report.Close();
      out.Flush();
      return kExitFailed;
    }
    written = written || section == Section::kWritten;
    all_found = all_found && section == Section::kWritten;
  }
  if (!written) {
    // Like a run of one parameter that is not found: the report stays
    // empty, and the run ends without closing it.
    out.Flush();
    return kExitFailed;
  }
  report.Close();
  out.WritePrefixed("GLEANO.TXT was created");
  out.Flush();
  return all_found ? kExitDone : kExitFailed;
}

}  // namespace diz
