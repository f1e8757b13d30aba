#include "dos/dos_files.h"

#include <optional>
#include <utility>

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

namespace {

// The file the rule lets operations on host_file work on, starting from
// what host_file is (info).
int ApplyLinkRule(LinkRule links, FileInfo info, std::string* host_file) {
  FileSystem& fs = TheFileSystem();
  if (links == LinkRule::kFollow) return kOk;
  if (links == LinkRule::kNever) {
    if (info.is_link) fs.Delete(*host_file);
    return kOk;
  }
  for (int hops = 0;; ++hops) {
    if (!info.is_link) return kOk;
    if (hops == kMaxLinks || !info.link_trusted || !info.is_regular || info.link_target.empty())
      return kAccessDenied;
    const std::string& target = info.link_target;
    *host_file = target[0] == '/' ? target : std::string(DirectoryOf(*host_file)) + target;
    info = fs.Info(*host_file);
  }
}

// Whether creating host_file would write a file that another user (not
// root) owns, in a directory that others may write and that is sticky:
// that user may have put it there for this run to write, as the kernel's
// protected-regular rule knows.
bool IsOthersFileInSharedDirectory(const std::string& host_file) {
  FileSystem& fs = TheFileSystem();
  if (!fs.Info(host_file).others_own) return false;
  const std::string dir(DirectoryOf(host_file));
  return fs.Info(dir.empty() ? "." : dir).shared_sticky;
}

}  // namespace

int HostFileOf(const std::string& path, LinkRule links, std::string* host_file) {
  FileSystem& fs = TheFileSystem();
  if (kHostNamesIgnoreCase) {
    *host_file = path;
    return links == LinkRule::kFollow ? kOk : ApplyLinkRule(links, fs.Info(path), host_file);
  }
  // The name as given wins when it exists (as anything, a dangling link
  // included); one look at it serves the rule as well.
  FileInfo info = fs.Info(path);
  *host_file = path;
  if (!info.exists && !info.is_link) {
    std::optional<std::string> other = OtherSpelling(path);
    if (!other) return kOk;
    *host_file = std::move(*other);
    if (links != LinkRule::kFollow) info = fs.Info(*host_file);
  }
  return ApplyLinkRule(links, std::move(info), host_file);
}

int OpenByName(const std::string& path, OpenMode mode, LinkRule links, std::unique_ptr<File>* file,
               std::uint64_t* size) {
  file->reset();
  FileSystem& fs = TheFileSystem();
  const Links host_links = links == LinkRule::kFollow ? Links::kFollow : Links::kRefuse;
  auto open = [&](const std::string& name) {
    int code = fs.Open(name, mode, host_links, file);
    if (code != kOk || size == nullptr) return code;
    code = (*file)->Size(size);
    if (code != kOk) file->reset();
    return code;
  };
  std::string host_file;
  int code = kOk;
  if (mode == OpenMode::kCreate) {
    code = HostFileOf(path, links, &host_file);
    if (code == kOk && links != LinkRule::kFollow && IsOthersFileInSharedDirectory(host_file))
      code = kAccessDenied;
  } else {
    // Reading and appending create nothing, so the name as given is
    // opened first: it wins whenever it exists, and an open that refuses
    // links and succeeds went through none. Anything else takes the way
    // by the rules.
    code = open(path);
    if (code == kOk) return kOk;
    if (code != kFileNotFound) {
      // The name exists but cannot be opened as it is. Unless it is a
      // link that the rule removes or follows, no other way ends elsewhere
      // (and a FIFO or device is not opened twice).
      if (links == LinkRule::kFollow) return code;
      FileInfo info = fs.Info(path);
      if (!info.is_link) return code;
      host_file = path;
      code = ApplyLinkRule(links, std::move(info), &host_file);
    } else if (kHostNamesIgnoreCase) {
      return code;
    } else {
      // Nothing of that name, or (followed) a dangling link, which stands
      // for itself.
      if (links == LinkRule::kFollow && fs.Info(path).is_link) return code;
      std::optional<std::string> other = OtherSpelling(path);
      if (!other) return code;
      host_file = std::move(*other);
      code = ApplyLinkRule(links, links == LinkRule::kFollow ? FileInfo{} : fs.Info(host_file), &host_file);
    }
  }
  if (code != kOk) return code;
  // The way was checked: a link put there since is not followed.
  return open(host_file);
}

int OpenByName(const std::string& path, OpenMode mode, LinkRule links, std::unique_ptr<File>* file) {
  return OpenByName(path, mode, links, file, nullptr);
}

int DeleteByName(const std::string& path, ReadOnly read_only) {
  FileSystem& fs = TheFileSystem();
  // The name as given goes when it exists (a link as itself).
  int code = fs.Delete(path, read_only);
  if (code != kFileNotFound || kHostNamesIgnoreCase) return code;
  std::optional<std::string> other = OtherSpelling(path);
  return other ? fs.Delete(*other, read_only) : code;
}

FileInfo StatByName(const std::string& path) {
  FileInfo info = TheFileSystem().Info(path);
  if (info.exists || info.is_link || kHostNamesIgnoreCase) return info;
  std::optional<std::string> other = OtherSpelling(path);
  return other ? TheFileSystem().Info(*other) : info;
}

FileIdentity IdentifyByName(const std::string& path) {
  // A path that exists stands for itself (a link with the file it leads
  // to): one call in the usual case.
  FileIdentity id = IdentityOf(TheFileSystem().Info(path));
  if (id.exists || kHostNamesIgnoreCase) return id;
  const std::string host_path = HostPathOf(path);
  return host_path == path ? id : IdentityOf(TheFileSystem().Info(host_path));
}

int ReplaceByName(const std::string& copy, const std::string& target) {
  FileSystem& fs = TheFileSystem();
  const std::string to = HostPathOf(target);
  const std::string from = HostPathOf(copy);
  const FileInfo info = fs.Info(to);
  if (info.exists && info.read_only) return kAccessDenied;
  if (info.exists) {
    int code = fs.SetPermissions(from, info.mode);
    if (code != kOk) return code;
  }
  return fs.Rename(from, to);
}

}  // namespace diz
