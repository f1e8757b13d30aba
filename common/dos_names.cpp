#include "common/dos_names.h"

#include <algorithm>
#include <vector>

#include "common/host.h"
#include "common/text.h"

namespace diz {

std::string_view DirectoryOf(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view NameOf(std::string_view path) {
  return path.substr(DirectoryOf(path).size());
}

std::string ResolveDosName(const std::string& path) {
  Host& host = TheHost();
  if (host.Stat(path).exists) return path;
  std::string_view dir = DirectoryOf(path);
  std::string wanted = UpperString(NameOf(path));
  if (wanted.empty()) return path;
  std::vector<std::string> names;
  if (host.ListRegularFiles(std::string(dir), &names) != kOk) return path;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    if (name.size() == wanted.size() && UpperString(name) == wanted) return std::string(dir) + name;
  return path;
}

}  // namespace diz
