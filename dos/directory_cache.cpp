#include "dos/directory_cache.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

#include "dos/dos_search.h"
#include "host/file_system.h"
#include "text/text.h"

namespace diz {

namespace {

DirectoryCache* active_cache = nullptr;

// Whether the search reports a file of this DOS name: a name that begins
// with '.' is hidden where the host hides such names.
bool Visible(const std::string& dos_name) {
  return !dos_name.empty() && !(kHostDotNamesHidden && dos_name[0] == '.');
}


}  // namespace

DirectoryCache* ActiveDirectoryCache() { return active_cache; }
void SetActiveDirectoryCache(DirectoryCache* cache) { active_cache = cache; }

DirectoryCache::~DirectoryCache() {
  while (!dirs_.empty()) Drop(dirs_.begin());
}

DirectoryCache::Steady::Answer DirectoryCache::Steady::Matches(std::string_view upper_pattern) {
  if (cache_ != nullptr && !read_) {
    // The entry of the last look stays in the cache's list, and in place,
    // while the cache drops none.
    if (looked_ == nullptr || drops_ != cache_->drops_) {
      looked_ = cache_->Current(dir_);
      drops_ = cache_->drops_;
    }
    if (looked_ != nullptr)
      return *DirectoryCache::Matches(*static_cast<const Directory*>(looked_), upper_pattern) ? Answer::kYes
                                                                                             : Answer::kNo;
  }
  if (!read_) {
    read_ = true;
    std::vector<std::string> names;
    if (TheFileSystem().List(dir_, &names) == kOk) {
      names_.reserve(names.size());
      for (const std::string& name : names) {
        std::string dos_name = UpperName(name);
        if (Visible(dos_name)) names_.push_back(std::move(dos_name));
      }
      std::sort(names_.begin(), names_.end());
    }
  }
  if (!HasWildcard(upper_pattern)) {
    auto it = std::lower_bound(names_.begin(), names_.end(), upper_pattern,
                               [](const std::string& dos_name, std::string_view key) { return dos_name < key; });
    return it != names_.end() && *it == upper_pattern ? Answer::kYes : Answer::kNotRead;
  }
  for (const std::string& dos_name : names_)
    if (MatchesWildcard(upper_pattern, dos_name)) return Answer::kYes;
  return Answer::kNotRead;
}

void DirectoryCache::Drop(std::list<Directory>::iterator it) {
  dirs_.erase(it);
  ++drops_;
}

bool DirectoryCache::Load(Directory* d) {
  FileSystem& fs = TheFileSystem();
  if (const int code = fs.Watch(d->dir, &d->watch); code != kOk) {
    // A directory that is there but cannot be watched (no host service,
    // no watches left) is not tried again in this run: a question about
    // it would otherwise pay for a failing watch each time.
    if (code != kPathNotFound && code != kFileNotFound) unwatchable_.insert(d->dir);
    return false;
  }
  std::vector<std::string> names;
  if (fs.List(d->dir, &names) != kOk) return false;
  for (std::string& name : names) {
    std::string key = UpperName(name);
    d->by_dos_name[std::move(key)].insert(std::move(name));
  }
  return true;
}

bool DirectoryCache::CatchUp(Directory* d) {
  FileSystem& fs = TheFileSystem();
  std::vector<NameChange> changes;
  if (!d->watch->Changes(&changes)) return false;
  // A name that a later change of the batch removes again is not looked
  // at: it is gone by then (a work file made and deleted).
  std::map<std::string_view, std::size_t> last_removal;
  for (std::size_t i = 0; i < changes.size(); ++i)
    if (!changes[i].added) last_removal[changes[i].name] = i;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const NameChange& change = changes[i];
    if (!change.added) {
      auto it = d->by_dos_name.find(UpperName(change.name));
      if (it != d->by_dos_name.end()) it->second.erase(change.name);
      continue;
    }
    auto removed = last_removal.find(change.name);
    if (removed != last_removal.end() && removed->second > i) continue;
    if (fs.Info(d->dir + change.name).is_regular) d->by_dos_name[UpperName(change.name)].insert(change.name);
  }
  return true;
}

DirectoryCache::Directory* DirectoryCache::Current(const std::string& dir) {
  for (auto it = dirs_.begin(); it != dirs_.end(); ++it) {
    if (it->dir != dir) continue;
    if (!CatchUp(&*it)) {
      Drop(it);
      break;  // read anew below
    }
    dirs_.splice(dirs_.begin(), dirs_, it);  // most recently used first
    return &dirs_.front();
  }
  if (unwatchable_.count(dir) != 0) return nullptr;
  dirs_.emplace_front();
  dirs_.front().dir = dir;
  if (!Load(&dirs_.front())) {
    Drop(dirs_.begin());  // cannot be kept current: asked anew next time
    return nullptr;
  }
  if (dirs_.size() > kKept) Drop(std::prev(dirs_.end()));
  return &dirs_.front();
}

std::optional<const std::set<std::string>*> DirectoryCache::Spellings(const std::string& dir,
                                                                      const std::string& dos_name) {
  Directory* d = Current(dir);
  if (d == nullptr) return std::nullopt;
  auto it = d->by_dos_name.find(dos_name);
  if (it == d->by_dos_name.end() || it->second.empty()) return nullptr;
  return &it->second;
}

std::optional<bool> DirectoryCache::AnyMatches(const std::string& dir, std::string_view upper_pattern) {
  Directory* d = Current(dir);
  if (d == nullptr) return std::nullopt;
  return Matches(*d, upper_pattern);
}

std::optional<bool> DirectoryCache::Matches(const Directory& d, std::string_view upper_pattern) {
  if (!HasWildcard(upper_pattern)) {
    auto it = d.by_dos_name.find(upper_pattern);
    return it != d.by_dos_name.end() && !it->second.empty() && Visible(it->first);
  }
  for (const auto& [dos_name, spellings] : d.by_dos_name) {
    if (!spellings.empty() && Visible(dos_name) && MatchesWildcard(upper_pattern, dos_name)) return true;
  }
  return false;
}

}  // namespace diz
