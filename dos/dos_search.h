// The DOS directory search on the host: regular files only (links to them
// included), no hidden (dot) names, names reported upper-cased, matched
// against the wildcard case-insensitively, in ascending byte order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dos/directory_cache.h"
#include "host/host.h"

namespace diz {

// What a reported name holds where the host name has a character the
// program's code page cannot hold: '?' on Windows, which no Windows name
// holds itself; NUL where host names are bytes.
constexpr char kUnmappedNameChar = kHostFamily == HostFamily::kWindows ? '?' : '\0';

// True when name matches the DOS wildcard pattern: '?' is exactly one
// character, '*' any run (dots included), "*.*" everything. Both sides are
// compared as given; callers upper-case them first.
bool MatchesWildcard(std::string_view pattern, std::string_view name);
// Whether s holds a wildcard ? or *.
bool HasWildcard(std::string_view s);

class DirectorySearch {
 public:
  // Starts the search for mask (a directory, then a name with wildcards).
  // Returns DosStatus: 0 when a file was found, 3 when the directory does
  // not exist, 18 when nothing matches.
  int First(const std::string& mask);
  // The next match: 0, or 18 at the end.
  int Next();
  // The name of the current match, upper-cased: the DOS view of it.
  const std::string& name() const { return current_.dos_name; }
  // The same file as the host spells it, for opening it without another
  // lookup.
  const std::string& host_name() const { return current_.host_name; }
  // The other host files of the directory whose names upper-case to the
  // same name, in byte order. The search reports the name once, for the
  // file that opening it by that name finds (the exact spelling, else the
  // all-lower-case one, else the first in byte order); these it passes
  // over.
  const std::vector<std::string>& shadowed() const { return current_.shadowed; }

 private:
  struct Match {
    std::string dos_name;
    std::string host_name;
    std::vector<std::string> shadowed;
  };
  void AddMatches(std::vector<Match> found);
  std::vector<Match> matches_;
  std::size_t next_ = 0;
  Match current_;
};

// Convenience: whether mask matches any file.
bool AnyFileMatches(const std::string& mask);

// Whether name (which may hold the wildcards ? and *, but no separator:
// the caller has looked) matches a file of dir, as AnyFileMatches(dir +
// name) would tell: from the run's directory cache where it keeps dir (the
// clean-up tests one name for every entry of the listing), else by a
// search of its own. With steady (a pass's view of dir), from that: where
// the cache cannot keep dir, the pass reads it once, and a name that
// reading did not find costs a look at the name and its lower-case
// spelling, never a reading of the directory per question.
bool NameMatchesIn(const std::string& dir, std::string_view name, DirectoryCache::Steady* steady = nullptr);

}  // namespace diz
