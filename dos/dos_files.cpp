#include "dos/dos_files.h"

#include "dos/dos_names.h"
#include "text/text.h"

namespace diz {

namespace {

// More links than this on the way count as a loop.
constexpr int kMaxLinks = 8;

}  // namespace

std::string HostPathOf(const std::string& path) {
  return kHostNamesIgnoreCase ? path : ResolveDosName(path);
}

int HostFileOf(const std::string& path, LinkRule links, std::string* host_file) {
  Host& host = TheHost();
  *host_file = HostPathOf(path);
  if (links == LinkRule::kFollow) return kOk;
  if (links == LinkRule::kNever) {
    if (host.Stat(*host_file).is_link) host.Delete(*host_file);
    return kOk;
  }
  for (int hops = 0;; ++hops) {
    const FileInfo info = host.Stat(*host_file);
    if (!info.is_link) return kOk;
    if (hops == kMaxLinks || !info.link_trusted || !info.is_regular || info.link_target.empty())
      return kAccessDenied;
    const std::string& target = info.link_target;
    *host_file = target[0] == '/' ? target : std::string(DirectoryOf(*host_file)) + target;
  }
}

int OpenByName(const std::string& path, OpenMode mode, LinkRule links, int* handle) {
  *handle = -1;
  std::string host_file;
  int code = HostFileOf(path, links, &host_file);
  if (code != kOk) return code;
  // The way was checked: a link put there since is not followed.
  return TheHost().Open(host_file, mode, links == LinkRule::kFollow ? Links::kFollow : Links::kRefuse,
                        handle);
}

int DeleteByName(const std::string& path) { return TheHost().Delete(HostPathOf(path)); }

FileInfo StatByName(const std::string& path) { return TheHost().Stat(HostPathOf(path)); }

FileIdentity IdentifyByName(const std::string& path) {
  // A path that exists stands for itself (a link with the file it leads
  // to): one call in the usual case.
  FileIdentity id = TheHost().Identify(path);
  if (id.exists || kHostNamesIgnoreCase) return id;
  const std::string host_path = HostPathOf(path);
  return host_path == path ? id : TheHost().Identify(host_path);
}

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
