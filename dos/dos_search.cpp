#include "dos/dos_search.h"

#include <algorithm>
#include <numeric>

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

bool HasWildcard(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c == '*' || c == '?'; });
}

}  // namespace

int DirectorySearch::First(const std::string& mask) {
  matches_.clear();
  next_ = 0;
  current_ = Match();
  Host& host = TheHost();
  const std::string dir(DirectoryOf(mask));
  const std::string pattern = UpperName(NameOf(mask));

  if (!HasWildcard(pattern) && !pattern.empty()) {
    // A plain name needs no reading of the whole directory: the file
    // under the name given, in lower case, or through the kept index.
    if (kHostDotNamesHidden && pattern[0] == '.') return host.Stat(dir).is_directory ? kNoMoreFiles : kPathNotFound;
    for (const std::string& spelling : {std::string(NameOf(mask)), LowerCaseCandidate(NameOf(mask))}) {
      if (UpperName(spelling) != pattern) continue;
      const FileInfo info = host.Stat(dir + spelling);
      if (info.is_regular && !info.hidden) {
        matches_.push_back({pattern, spelling, {}});
        return Next();
      }
    }
    if (!host.Stat(dir.empty() ? "." : dir).is_directory) return kPathNotFound;
    if (std::optional<std::string> found = FindByDosName(dir, pattern))
      matches_.push_back({pattern, std::move(*found), {}});
    return Next();
  }

  std::vector<std::string> names;
  if (host.ListRegularFiles(dir, &names) != kOk) return kPathNotFound;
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

DirectoryNames::~DirectoryNames() {
  if (watch_ >= 0) TheHost().Unwatch(watch_);
}

void DirectoryNames::Read() {
  Host& host = TheHost();
  if (watch_ >= 0) host.Unwatch(watch_);
  // The watch starts first, so that no change made while the directory
  // is read goes unseen.
  watch_ = host.WatchDirectory(dir_);
  names_.clear();
  std::vector<std::string> names;
  found_dir_ = host.ListRegularFiles(dir_, &names) == kOk;
  for (const std::string& name : names)
    if (!name.empty() && name[0] != '.') names_.push_back(UpperName(name));  // hidden: never found
  std::sort(names_.begin(), names_.end());
  read_ = true;
}

bool DirectoryNames::Current() {
  Host& host = TheHost();
  // Between two questions in which the program made no other call on a
  // file, it learnt nothing new: the answers of the last look are what
  // asking the directory again at once after it would give.
  if (read_ && watch_ >= 0 && host.FileCalls() == looked_) return true;
  changes_.clear();
  if (!read_ || watch_ < 0 || !host.DirectoryChanges(watch_, &changes_) || !changes_.empty()) Read();
  looked_ = host.FileCalls();
  return watch_ >= 0;
}

bool DirectoryNames::AnyMatches(std::string_view name) {
  // A name that reaches into another directory is searched there.
  if (!DirectoryOf(name).empty()) return AnyFileMatches(dir_ + std::string(name));
  return AnyNameMatches(name);
}

bool DirectoryNames::AnyNameMatches(std::string_view name) {
  if (!Current()) return AnyFileMatches(dir_ + std::string(name));
  if (!found_dir_ || name.empty()) return false;
  // Names of plain ASCII without small letters (what the listing mostly
  // holds) are their own upper case.
  const bool upper = std::all_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && !(c >= 'a' && c <= 'z');
  });
  std::string upper_case;
  if (!upper) upper_case = UpperName(name);
  const std::string_view pattern = upper ? name : std::string_view(upper_case);
  if (HasWildcard(pattern))
    return std::any_of(names_.begin(), names_.end(),
                       [&](const std::string& n) { return MatchesWildcard(pattern, n); });
  auto at = std::lower_bound(names_.begin(), names_.end(), pattern,
                             [](const std::string& n, std::string_view p) { return n < p; });
  return at != names_.end() && *at == pattern;
}

}  // namespace diz
