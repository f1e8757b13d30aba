#include "dos/dos_search.h"

#include <algorithm>
#include <numeric>

#include "dos/dos_names.h"
#include "dos/directory_cache.h"
#include "host/file_system.h"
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

bool HasWildcard(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c == '*' || c == '?'; });
}

int DirectorySearch::First(const std::string& mask) {
  matches_.clear();
  next_ = 0;
  current_ = Match();
  FileSystem& fs = TheFileSystem();
  const std::string dir(DirectoryOf(mask));
  const std::string pattern = UpperName(NameOf(mask));

  if (!HasWildcard(pattern) && !pattern.empty()) {
    // A plain name needs no reading of the whole directory: the file
    // under the name given, in lower case, or through the kept index.
    if (kHostDotNamesHidden && pattern[0] == '.') return fs.Info(dir).is_directory ? kNoMoreFiles : kPathNotFound;
    for (const std::string& spelling : {std::string(NameOf(mask)), LowerCaseCandidate(NameOf(mask))}) {
      if (UpperName(spelling) != pattern) continue;
      const FileInfo info = fs.Info(dir + spelling);
      if (info.is_regular && !info.hidden) {
        matches_.push_back({pattern, spelling, {}});
        return Next();
      }
    }
    if (!fs.Info(dir.empty() ? "." : dir).is_directory) return kPathNotFound;
    if (std::optional<std::string> found = FindByDosName(dir, pattern))
      matches_.push_back({pattern, std::move(*found), {}});
    return Next();
  }

  std::vector<std::string> names;
  if (fs.List(dir, &names) != kOk) return kPathNotFound;
  std::vector<Match> found;
  found.reserve(names.size());
  for (std::string& host_name : names) {
    if (host_name.empty() || (kHostDotNamesHidden && host_name[0] == '.')) continue;  // hidden
    std::string dos_name = UpperName(host_name);
    if (!pattern.empty() && MatchesWildcard(pattern, dos_name))
      found.push_back({std::move(dos_name), std::move(host_name), {}});
  }
  AddMatches(std::move(found));
  return Next();
}

void DirectorySearch::AddMatches(std::vector<Match> found) {
  // Sorted by position, not by moving the names about: an area holds tens
  // of thousands of them.
  std::vector<std::size_t> order(found.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&found](std::size_t a, std::size_t b) {
    const int by_dos_name = found[a].dos_name.compare(found[b].dos_name);
    return by_dos_name != 0 ? by_dos_name < 0 : found[a].host_name < found[b].host_name;
  });
  matches_.reserve(matches_.size() + found.size());
  for (std::size_t i = 0; i < order.size();) {
    const std::string& dos_name = found[order[i]].dos_name;
    std::size_t end = i + 1;
    while (end < order.size() && found[order[end]].dos_name == dos_name) ++end;
    // The file that a lookup by the DOS name resolves to stands for the
    // name; the rest are shadowed by it.
    std::size_t chosen = i;
    if (end - i > 1) {
      const std::string lower = LowerCaseCandidate(dos_name);
      for (std::size_t k = i; k < end; ++k) {
        const std::string& host_name = found[order[k]].host_name;
        if (host_name == dos_name) {
          chosen = k;
          break;
        }
        if (host_name == lower && found[order[chosen]].host_name != lower) chosen = k;
      }
    }
    Match match = std::move(found[order[chosen]]);
    for (std::size_t k = i; k < end; ++k)
      if (k != chosen) match.shadowed.push_back(std::move(found[order[k]].host_name));
    matches_.push_back(std::move(match));
    i = end;
  }
}

int DirectorySearch::Next() {
  if (next_ >= matches_.size()) {
    current_ = Match();
    return kNoMoreFiles;
  }
  current_ = std::move(matches_[next_++]);  // each match is reported once
  return kOk;
}

bool AnyFileMatches(const std::string& mask) {
  DirectorySearch search;
  return search.First(mask) == kOk;
}

namespace {

// Whether the search would report the host file dir + host_name.
bool Reported(const std::string& dir, const std::string& host_name) {
  if (host_name.empty() || (kHostDotNamesHidden && host_name[0] == '.')) return false;
  const FileInfo info = TheFileSystem().Info(dir + host_name);
  return info.is_regular && !info.hidden;
}

}  // namespace

bool NameMatchesIn(const std::string& dir, std::string_view name, DirectoryCache::Steady* steady) {
  if (name.empty()) return false;
  DirectoryCache* cache = ActiveDirectoryCache();
  if (cache == nullptr && steady == nullptr) return AnyFileMatches(dir + std::string(name));
  // Names of plain ASCII without small letters (what the listing mostly
  // holds) are their own upper case.
  const bool upper = std::all_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && !(c >= 'a' && c <= 'z');
  });
  std::string upper_case;
  if (!upper) upper_case = UpperName(name);
  const std::string_view pattern = upper ? name : std::string_view(upper_case);
  if (steady == nullptr) {
    std::optional<bool> kept = cache->AnyMatches(dir, pattern);
    return kept ? *kept : AnyFileMatches(dir + std::string(name));
  }
  switch (steady->Matches(pattern)) {
    case DirectoryCache::Steady::Answer::kYes: return true;
    case DirectoryCache::Steady::Answer::kNo: return false;
    case DirectoryCache::Steady::Answer::kNotRead: break;
  }
  // Not there when the pass read the directory: a look at the name, as the
  // search for one plain name looks (as given, then in lower case), tells
  // whether it came since.
  if (HasWildcard(pattern) || (kHostDotNamesHidden && pattern[0] == '.')) return false;
  const std::string given(name);
  if (Reported(dir, given)) return true;
  const std::string lower = LowerCaseCandidate(given);
  return !kHostNamesIgnoreCase && lower != given && UpperName(lower) == pattern && Reported(dir, lower);
}

}  // namespace diz
