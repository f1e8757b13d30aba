#include "dos/dos_search.h"

#include <algorithm>

#include "dos/dos_names.h"
#include "host/host.h"
#include "text/text.h"

namespace diz {

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  // Iterative glob with one backtrack point for the last '*'.
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

}  // namespace

int DirectorySearch::First(const std::string& mask) {
  matches_.clear();
  next_ = 0;
  current_ = Match();
  Host& host = TheHost();
  const std::string dir(DirectoryOf(mask));
  const std::string pattern = UpperString(NameOf(mask));

  if (!HasWildcard(pattern) && !pattern.empty()) {
    // A plain name needs no reading of the whole directory: the file
    // under the name given, in lower case, or through the kept index.
    if (pattern[0] == '.') return host.Stat(dir).is_directory ? kNoMoreFiles : kPathNotFound;
    for (const std::string& spelling : {std::string(NameOf(mask)), LowerCaseCandidate(NameOf(mask))}) {
      if (UpperString(spelling) == pattern && host.Stat(dir + spelling).is_regular) {
        matches_.push_back({pattern, spelling});
        return Next();
      }
    }
    if (!host.Stat(dir.empty() ? "." : dir).is_directory) return kPathNotFound;
    if (std::optional<std::string> found = FindByDosName(dir, pattern))
      matches_.push_back({pattern, std::move(*found)});
    return Next();
  }

  std::vector<std::string> names;
  if (host.ListRegularFiles(dir, &names) != kOk) return kPathNotFound;
  for (std::string& host_name : names) {
    if (host_name.empty() || host_name[0] == '.') continue;  // hidden
    std::string dos_name = UpperString(host_name);
    if (!pattern.empty() && MatchesWildcard(pattern, dos_name))
      matches_.push_back({std::move(dos_name), std::move(host_name)});
  }
  std::sort(matches_.begin(), matches_.end());
  return Next();
}

int DirectorySearch::Next() {
  if (next_ >= matches_.size()) {
    current_ = Match();
    return kNoMoreFiles;
  }
  current_ = matches_[next_++];
  return kOk;
}

bool AnyFileMatches(const std::string& mask) {
  DirectorySearch search;
  return search.First(mask) == kOk;
}

}  // namespace diz
