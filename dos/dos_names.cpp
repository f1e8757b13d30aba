#include "dos/dos_names.h"

#include <vector>

#include "dos/directory_cache.h"
#include "host/file_system.h"
#include "text/text.h"

namespace diz {

namespace {

// The first host name in byte order of names, or `preferred` when it is
// one of them.
std::optional<std::string> Pick(const std::set<std::string>* names, const std::string* preferred) {
  if (names == nullptr) return std::nullopt;
  if (preferred != nullptr && names->count(*preferred) != 0) return *preferred;
  return *names->begin();
}

// The same from one reading of dir.
std::optional<std::string> ReadSpelling(const std::string& dir, const std::string& dos_name,
                                        const std::string* preferred) {
  std::vector<std::string> names;
  if (TheFileSystem().List(dir, &names) != kOk) return std::nullopt;
  std::optional<std::string> found;
  for (std::string& name : names) {
    if (UpperName(name) != dos_name) continue;
    if (preferred != nullptr && name == *preferred) return name;
    if (!found || name < *found) found = std::move(name);
  }
  return found;
}

// What the run's cache knows of dir, when it keeps dir.
std::optional<const std::set<std::string>*> Kept(const std::string& dir, const std::string& dos_name) {
  DirectoryCache* cache = ActiveDirectoryCache();
  if (cache == nullptr) return std::nullopt;
  return cache->Spellings(dir, dos_name);
}

}  // namespace

std::string LowerCaseCandidate(std::string_view name) { return LowerName(name); }

std::optional<std::string> FindByDosName(const std::string& dir, const std::string& dos_name) {
  if (auto kept = Kept(dir, dos_name)) return Pick(*kept, nullptr);
  return ReadSpelling(dir, dos_name, nullptr);
}

std::optional<std::string> OtherSpelling(const std::string& path) {
  const std::string dir(DirectoryOf(path));
  const std::string wanted = UpperName(NameOf(path));
  if (wanted.empty()) return std::nullopt;
  // The lower-case spelling comes before the others.
  const std::string lower = LowerCaseCandidate(NameOf(path));
  const bool lower_fits = UpperName(lower) == wanted;
  const std::string* preferred = lower_fits ? &lower : nullptr;
  std::optional<std::string> found;
  if (auto kept = Kept(dir, wanted)) {
    found = Pick(*kept, preferred);
  } else {
    // Host files are mostly spelled in lower case: a look at that name
    // spares reading the directory.
    if (lower_fits && dir + lower != path && TheFileSystem().Info(dir + lower).is_regular) return dir + lower;
    found = ReadSpelling(dir, wanted, preferred);
  }
  if (!found) return std::nullopt;
  return dir + *found;
}

std::string ResolveDosName(const std::string& path) {
  const FileInfo info = TheFileSystem().Info(path);
  if (info.exists || info.is_link) return path;
  return OtherSpelling(path).value_or(path);
}

}  // namespace diz
