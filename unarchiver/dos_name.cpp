/*
 * Finds the real file behind a path whose last component may be an upper-cased DOS name.
 * ResolveArchivePath lists the directory only when the path itself does not exist, and
 * MatchDosName picks the entry.
 */
#include "unarchiver/dos_name.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "common/text.h"

namespace diz::unarc {

std::optional<std::string> MatchDosName(std::vector<std::string> host_names,
                                        std::string_view wanted) {
  // Directory order is arbitrary, so sorting makes the choice repeatable when several names match.
  std::sort(host_names.begin(), host_names.end());
  const std::string target = diz::UpperString(wanted);
  for (const std::string& name : host_names)
    if (diz::UpperString(name) == target) return name;
  return std::nullopt;
}

std::string ResolveArchivePath(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return path;
  std::size_t slash = path.rfind('/');
  // The slash stays with the directory, so "/GAME.ZIP" splits into "/" and "GAME.ZIP" and joins
  // again unchanged.
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return path;
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
  }
  std::optional<std::string> found = MatchDosName(std::move(names), base);
  if (!found) return path;
  return slash == std::string::npos ? *found : dir + *found;
}

}  // namespace diz::unarc
