#include "common/dos_names.h"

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

std::string LowerCaseCandidate(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = LowerChar(c);
  return lower;
}

std::string ResolveDosName(const std::string& path) {
  Host& host = TheHost();
  if (host.Stat(path).exists) return path;
  std::string_view dir = DirectoryOf(path);
  std::string wanted = UpperString(NameOf(path));
  if (wanted.empty()) return path;
  // Host files are mostly spelled in lower case: try that before reading
  // the whole directory, which would make a run over a big area quadratic.
  std::string lower = std::string(dir) + LowerCaseCandidate(NameOf(path));
  if (UpperString(NameOf(lower)) == wanted && host.Stat(lower).is_regular) return lower;
  std::vector<std::string> names;
  if (host.ListRegularFiles(std::string(dir), &names) != kOk) return path;
  const std::string* found = nullptr;
  for (const std::string& name : names)
    if (name.size() == wanted.size() && UpperString(name) == wanted && (found == nullptr || name < *found))
      found = &name;
  return found != nullptr ? std::string(dir) + *found : path;
}

}  // namespace diz
