/*
 * Tries the possible places in turn and returns the first hit, an empty string meaning "not here"
 * at each step.
 */
#include "unarchiver/seven_zip.h"

#include <optional>

#include "host/file_system.h"
#include "host/processes.h"
#include "host/search_path.h"
#include "host/unarc_host.h"

namespace diz::unarc {

namespace {

std::string IfRegularFile(const std::string& path) {
  return !path.empty() && TheFileSystem().Info(path).is_regular ? path : std::string();
}

}  // namespace

std::string FindSevenZip() {
  std::string found = FindProgram(kSevenZipName, ProgramSearchPath());
  if (!found.empty() || kHostFamily != HostFamily::kWindows) return found;
  const std::string recorded = RecordedFolder("7-Zip", {"Path64", "Path"});
  // The name is appended without a separator, so the recorded folder must already end in one.
  if (!recorded.empty()) found = IfRegularFile(recorded + kSevenZipName);
  if (!found.empty()) return found;
  const std::optional<std::string> program_files = ValueIn(TheProcesses().Environment(), "ProgramFiles");
  // An empty value would otherwise give "\7-Zip\7z.exe", a path from the current drive's root.
  if (!program_files || program_files->empty()) return {};
  return IfRegularFile(*program_files + "\\7-Zip\\" + kSevenZipName);
}

}  // namespace diz::unarc
