#include "importer/kesto.h"

#include "dos/console.h"
#include "host/host.h"
#include "importer/cleanup.h"
#include "importer/import_pass.h"
#include "importer/settings.h"
#include "text/text.h"
#include "version.h"

namespace diz {

namespace {

constexpr std::size_t kBannerRule = 38;

void WriteUsage(Console& out) {
  out.WritePrefixed("Syntax : KESTO path");
  out.WritePrefixed("Example: KESTO C:\\VOSKAR\\HOST\\AREA1\\");
}

int EndRun(Console& out) {
  out.Flush();
  return 0;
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
  LoadCaseTables();
  Console& out = TheConsole();
  if (args.size() == 1 && args[0] == "--version") {
    out.Write("kesto (diztools) " DIZ_VERSION "\n");
    return EndRun(out);
  }
  out.WriteBanner("KESTO " DIZ_VERSION " by Orvand, Velmar", kBannerRule);
  if (args.empty() || (args.size() == 1 && args[0] == "--help")) {
    WriteUsage(out);
    return EndRun(out);
  }

  ImporterSettings settings;
  settings.HomeDir = HomeDirOf(TheHost().ProgramPath());
  if (!ReadConfiguration(&settings)) {
    out.WriteLine("Could not open " + ConsoleName(settings.HomeDir) + kConfigName);
    return EndRun(out);
  }

  // The parameter is taken whole and keeps its case: host paths are
  // case-sensitive.
  settings.AreaPath = AreaPathOf(args[0]);
  if (settings.AreaPath.empty() && !args[0].empty()) {
    out.WritePrefixed("Path not found " + ConsoleName(args[0]));
    return EndRun(out);
  }

  if (!ImportArea(settings)) return EndRun(out);
  if (settings.CleanupWanted) CleanUpListing(settings);
  out.WritePrefixed("Done");
  return EndRun(out);
}

}  // namespace diz
