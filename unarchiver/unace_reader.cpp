#include "unarchiver/unace_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "unarchiver/tool_reader.h"

namespace diz::unarc {
namespace {

// Removes a directory tree made by the back end (no links are followed:
// unlink removes a link itself).
void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    unlink(path.c_str());
    return;
  }
  chmod(path.c_str(), 0700);
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") RemoveTree(path + "/" + name);
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

class PrivateDir {
 public:
  PrivateDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/diz-unarc.XXXXXX";
    if (mkdtemp(templ.data()) != nullptr) path_ = templ;
  }
  ~PrivateDir() {
    if (!path_.empty()) RemoveTree(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The first kMaxMemberBytes of a regular file (never through a link).
bool ReadRegular(const std::string& path, std::string* data) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  data->resize(kMaxMemberBytes);
  std::size_t have = 0;
  while (have < kMaxMemberBytes) {
    ssize_t got = read(fd, data->data() + have, kMaxMemberBytes - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  close(fd);
  data->resize(have);
  return true;
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

}  // namespace

bool ParseUnaceListing(std::string_view text, std::vector<Entry>* entries) {
  entries->clear();
  bool header = false;
  for (std::string_view line : SplitLines(text)) {
    if (line.substr(0, 4) == "Date") {
      header = true;
      continue;
    }
    if (!header) continue;
    // DATE|TIME|PACKED|SIZE|RATIO|NAME
    std::vector<std::string_view> cols;
    std::size_t pos = 0;
    for (int i = 0; i < 5; ++i) {
      std::size_t bar = line.find('|', pos);
      if (bar == std::string_view::npos) break;
      cols.push_back(line.substr(pos, bar - pos));
      pos = bar + 1;
    }
    if (cols.size() < 5) continue;  // the closing total line has fewer
    Entry e;
    std::vector<std::string_view> size = SplitFields(cols[3]);
    if (size.size() != 1 || !ParseUnsigned(size[0], &e.size)) return false;
    e.size_known = true;
    e.name = std::string(line.substr(pos));
    e.index = entries->size();
    entries->push_back(std::move(e));
  }
  // unace lists archives it cannot walk as empty ones: no entries is no
  // listing.
  return header && !entries->empty();
}

ReadResult ReadWithUnace(const std::string& archive, std::string_view member) {
  if (!ProgramOnPath("unace")) return Failed("unace is not installed");
  PrivateDir dir;
  if (dir.path().empty()) return Failed("cannot create a temporary directory");
  // unace adds ".ace" to a name without it; a link of that name in the
  // private directory gives it the archive under a name it takes as is.
  const std::string link = dir.path() + "/archive.ace";
  if (symlink(Absolute(archive).c_str(), link.c_str()) != 0)
    return Failed("cannot link the archive: " + std::string(std::strerror(errno)));
  const std::string out = dir.path() + "/out";
  if (mkdir(out.c_str(), 0700) != 0) return Failed("cannot create a temporary directory");

  ChildResult listing = RunChild({"unace", "l", link}, 1 << 24);
  if (!listing.started || listing.exit_code != 0)
    return Failed("unace cannot list the archive");
  std::vector<Entry> entries;
  if (!ParseUnaceListing(listing.out, &entries)) return Failed("unace gave an unreadable listing");
  std::optional<std::size_t> chosen = ChooseMember(entries, member);
  if (!chosen) return {ReadStatus::kNotFound, {}, "no " + std::string(member) + " in archive"};
  const Entry& entry = entries[*chosen];
  // e extracts every member, without folders: the chosen one must be the
  // only one of its file name.
  const std::string base = entry.name.substr(entry.name.find_last_of("/\\") + 1);
  for (const Entry& other : entries) {
    if (&other == &entry) continue;
    if (other.name.substr(other.name.find_last_of("/\\") + 1) == base)
      return Failed("unace cannot extract " + entry.name + " alone");
  }
  ChildResult test = RunChild({"unace", "t", "-y", link}, 1 << 24);
  if (!test.started || test.exit_code != 0) return Failed("the archive is damaged (unace test)");
  ChildResult run = RunChild({"unace", "e", "-y", link}, 1 << 24, out);
  if (!run.started || run.exit_code != 0 || run.timed_out)
    return Failed("unace failed to extract");
  std::string data;
  if (!ReadRegular(out + "/" + base, &data)) return Failed("unace did not extract " + entry.name);
  if (!SizeMatches(entry, data.size(), kMaxMemberBytes))
    return Failed("size of " + entry.name + " from unace does not match the listing");
  return {ReadStatus::kOk, std::move(data), {}};
}

}  // namespace diz::unarc
