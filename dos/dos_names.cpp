#include "dos/dos_names.h"

#include <list>
#include <map>
#include <set>
#include <vector>

#include "host/host.h"
#include "text/text.h"

namespace diz {

namespace {

// The regular files of one directory by their DOS names, read once and then
// kept current from the host's change notices: finding a name in another
// case would otherwise read the whole directory each time, and a run over
// an area (or in one) would grow with the square of its size.
class DirectoryIndex {
 public:
  explicit DirectoryIndex(std::string dir) : dir_(std::move(dir)) {}
  DirectoryIndex(const DirectoryIndex&) = delete;
  DirectoryIndex& operator=(const DirectoryIndex&) = delete;
  ~DirectoryIndex() {
    if (watch_ >= 0) TheHost().Unwatch(watch_);
  }

  const std::string& dir() const { return dir_; }

  // Reads the directory; the watch starts first, so that no change made
  // while it is read goes unseen. False when it cannot be read.
  bool Load() {
    Host& host = TheHost();
    watch_ = host.WatchDirectory(dir_);
    std::vector<std::string> names;
    if (host.ListRegularFiles(dir_, &names) != kOk) return false;
    for (std::string& name : names) Add(std::move(name));
    return true;
  }

  // Whether the index can be kept for later lookups.
  bool Watched() const { return watch_ >= 0; }

  // Applies the changes since the last call; false when the index can no
  // longer be trusted.
  bool CatchUp() {
    Host& host = TheHost();
    std::vector<NameChange> changes;
    if (!host.DirectoryChanges(watch_, &changes)) return false;
    // A name that a later change of the batch removes again is not
    // looked at: it is gone by then (a work file made and deleted).
    std::map<std::string_view, std::size_t> last_removal;
    for (std::size_t i = 0; i < changes.size(); ++i)
      if (!changes[i].added) last_removal[changes[i].name] = i;
    for (std::size_t i = 0; i < changes.size(); ++i) {
      NameChange& change = changes[i];
      if (!change.added) {
        auto it = by_dos_name_.find(UpperName(change.name));
        if (it != by_dos_name_.end()) it->second.erase(change.name);
        continue;
      }
      auto removed = last_removal.find(change.name);
      if (removed != last_removal.end() && removed->second > i) continue;
      if (host.Stat(dir_ + change.name).is_regular) Add(change.name);
    }
    return true;
  }

  // The first host name, in byte order, of the regular files whose name
  // upper-cases to dos_name; `preferred` instead when it is one of them.
  const std::string* Find(const std::string& dos_name, const std::string* preferred = nullptr) const {
    auto it = by_dos_name_.find(dos_name);
    if (it == by_dos_name_.end() || it->second.empty()) return nullptr;
    if (preferred != nullptr) {
      auto at = it->second.find(*preferred);
      if (at != it->second.end()) return &*at;
    }
    return &*it->second.begin();
  }

 private:
  void Add(std::string name) {
    std::string key = UpperName(name);
    by_dos_name_[std::move(key)].insert(std::move(name));
  }

  std::string dir_;
  int watch_ = -1;
  std::map<std::string, std::set<std::string>> by_dos_name_;
};

// The few directories a run works in: the area and the current one.
constexpr std::size_t kIndexedDirectories = 4;

std::list<DirectoryIndex>& Indexes() {
  static std::list<DirectoryIndex> indexes;
  return indexes;
}

// The kept index of dir, brought up to date and put first; nullptr when
// none is kept or it lost track (then it is dropped).
DirectoryIndex* KeptIndex(const std::string& dir) {
  std::list<DirectoryIndex>& indexes = Indexes();
  for (auto it = indexes.begin(); it != indexes.end(); ++it) {
    if (it->dir() != dir) continue;
    if (it->CatchUp()) {
      indexes.splice(indexes.begin(), indexes, it);  // most recently used first
      return &indexes.front();
    }
    indexes.erase(it);
    return nullptr;
  }
  return nullptr;
}

}  // namespace

std::string LowerCaseCandidate(std::string_view name) { return LowerName(name); }

std::optional<std::string> FindByDosName(const std::string& dir, const std::string& dos_name) {
  if (const DirectoryIndex* kept = KeptIndex(dir)) {
    const std::string* found = kept->Find(dos_name);
    return found != nullptr ? std::optional<std::string>(*found) : std::nullopt;
  }
  std::list<DirectoryIndex>& indexes = Indexes();
  indexes.emplace_front(dir);
  DirectoryIndex& index = indexes.front();
  std::optional<std::string> result;
  if (index.Load()) {
    const std::string* found = index.Find(dos_name);
    if (found != nullptr) result = *found;
  }
  if (!index.Watched()) {
    indexes.pop_front();  // cannot be kept current: read anew next time
  } else if (indexes.size() > kIndexedDirectories) {
    indexes.pop_back();
  }
  return result;
}

void ForgetDirectoryIndexes() { Indexes().clear(); }

std::optional<std::string> OtherSpelling(const std::string& path) {
  const std::string dir(DirectoryOf(path));
  const std::string wanted = UpperName(NameOf(path));
  if (wanted.empty()) return std::nullopt;
  // The lower-case spelling comes before the others.
  const std::string lower = LowerCaseCandidate(NameOf(path));
  const bool lower_fits = UpperName(lower) == wanted;
  if (const DirectoryIndex* kept = KeptIndex(dir)) {
    const std::string* found = kept->Find(wanted, lower_fits ? &lower : nullptr);
    if (found == nullptr) return std::nullopt;
    return dir + *found;
  }
  // Host files are mostly spelled in lower case: a look at that name
  // spares reading the directory.
  if (lower_fits && dir + lower != path && TheHost().Stat(dir + lower).is_regular) return dir + lower;
  std::optional<std::string> found = FindByDosName(dir, wanted);
  if (!found) return std::nullopt;
  return dir + *found;
}

std::string ResolveDosName(const std::string& path) {
  const FileInfo info = TheHost().Stat(path);
  if (info.exists || info.is_link) return path;
  return OtherSpelling(path).value_or(path);
}

}  // namespace diz
