#include "dos/dos_files.h"

#include "dos/dos_names.h"

namespace diz {

std::string HostPathOf(const std::string& path) {
  return kHostNamesIgnoreCase ? path : ResolveDosName(path);
}

int OpenByName(const std::string& path, OpenMode mode, int* handle) {
  return TheHost().Open(HostPathOf(path), mode, handle);
}

int DeleteByName(const std::string& path) { return TheHost().Delete(HostPathOf(path)); }

FileInfo StatByName(const std::string& path) { return TheHost().Stat(HostPathOf(path)); }

int ReplaceByName(const std::string& copy, const std::string& target) {
  Host& host = TheHost();
  const std::string to = HostPathOf(target);
  const std::string from = HostPathOf(copy);
  const FileInfo info = host.Stat(to);
  if (info.exists && info.read_only) return kAccessDenied;
  if (info.exists) {
    int code = host.SetPermissions(from, info.mode);
    if (code != kOk) return code;
  }
  return host.Rename(from, to);
}

}  // namespace diz
