#include "importer/kesto.h"

#include "dos/console.h"
#include "extract/program_run.h"
#include "host/processes.h"
#include "importer/cleanup.h"
#include "importer/import_pass.h"
#include "importer/redescribe.h"
#include "importer/settings.h"
#include "text/text.h"

namespace diz {

namespace {

void WriteUsage(Console& out) {
  out.WritePrefixed("Syntax : KESTO path");
  out.WritePrefixed("Example: KESTO C:\\VOSKAR\\HOST\\AREA1\\");
}

constexpr ProgramFace kKesto{"kesto", "KESTO", 38, WriteUsage};

int EndRun(Console& out, int code) {
  out.Flush();
  return code;
}

enum class AreaRun { kDone, kFailed, kStopped };

// The passes over one area: the import, the descriptions of the entries
// that hold the fallback text when they are wanted, the clean-up when it
// is wanted, and "Done".
AreaRun RunPasses(const std::string& parameter, ImporterSettings* settings) {
  Console& out = TheConsole();
  // The parameter is taken whole and keeps its case: host paths are
  // case-sensitive.
  settings->AreaPath = AreaPathOf(parameter);
  if (settings->AreaPath.empty() && !parameter.empty()) {
    out.WritePrefixed("Path not found " + ConsoleName(parameter));
    return AreaRun::kFailed;
  }
  switch (ImportArea(*settings)) {
    case ImportEnd::kDone: break;
    case ImportEnd::kFailed: return AreaRun::kFailed;
    case ImportEnd::kStopped: return AreaRun::kStopped;
  }
  if (settings->RedescribeWanted) {
    // The clean-up, when it is wanted, comes with it.
    if (RedescribeListing(*settings) == RedescribeEnd::kStopped) return AreaRun::kStopped;
  } else if (settings->CleanupWanted) {
    CleanUpListing(*settings);
  }
  out.WritePrefixed("Done");
  return AreaRun::kDone;
}

}  // namespace

std::string HomeDirOf(std::string_view program_path) {
  std::string_view dir = DirectoryOf(program_path);
  if (dir.empty()) return "./";  // no program path: the current directory
  return std::string(dir);
}

std::string AreaPathOf(std::string_view parameter) {
  // Cutting a longer path would name another directory.
  if (parameter.size() > kMaxText) return std::string();
  std::string path = EnsureTrailingBackslash(parameter);
  if (!path.empty() && !InSet(kHostPaths.delimiters, path.back())) return std::string();
  return path;
}

int RunImporter(const std::vector<std::string>& args) {
  ProgramRun run;  // what the run keeps from file to file
  if (const std::optional<int> end = StartProgram(kKesto, args)) return *end;
  Console& out = TheConsole();

  ImporterSettings settings;
  settings.HomeDir = HomeDirOf(TheProcesses().ProgramPath());
  if (!ReadConfiguration(&settings)) {
    out.WriteLine("Could not open " + ConsoleName(settings.HomeDir) + kConfigName);
    return EndRun(out, kExitFailed);
  }

  // Each parameter is an area of its own (a shell expands AREAS/*/ into
  // one parameter per area), with the one configuration.
  int code = kExitDone;
  for (const std::string& parameter : args) {
    switch (RunPasses(parameter, &settings)) {
      case AreaRun::kDone: break;
      case AreaRun::kFailed: code = kExitFailed; break;
      case AreaRun::kStopped: return EndRun(out, kExitFailed);
    }
  }
  return EndRun(out, code);
}

}  // namespace diz
