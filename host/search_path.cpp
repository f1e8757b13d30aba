/*
 * Works on search path text alone, by the rules of the host family passed in, and leaves the file
 * system to the caller's is_program check. PathElements does the splitting for the filters and
 * both lookups, and its views point into the caller's list, so that text must outlive them.
 * SearchProgram tries absolute elements only, while SearchCommand follows cmd.exe and starts with
 * the current directory.
 */
#include "host/search_path.h"

namespace diz {

namespace {

bool IsSlash(char c, HostFamily family) { return c == '/' || (family == HostFamily::kWindows && c == '\\'); }

// The size test makes entry[name.size()] a valid index, and the '=' wanted there keeps
// "PATHEXT=.COM" from passing for "PATH", as index 4 holds 'E'. On Windows only ASCII letters are
// folded, so "Path=x" matches too.
bool NameIs(std::string_view entry, std::string_view name, HostFamily family) {
  if (entry.size() <= name.size() || entry[name.size()] != '=') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = entry[i], n = name[i];
    if (family == HostFamily::kWindows && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (family == HostFamily::kWindows && n >= 'a' && n <= 'z') n = static_cast<char>(n - 'a' + 'A');
    if (c != n) return false;
  }
  return true;
}

// A dir that ends in a slash gets no second one; an empty dir gives the bare name.
std::string Joined(std::string_view dir, std::string_view name, HostFamily family) {
  std::string path(dir);
  if (!path.empty() && !IsSlash(path.back(), family)) path += family == HostFamily::kWindows ? '\\' : '/';
  return path + std::string(name);
}

// cmd.exe takes a PATH element with its quotes off.
std::string_view Unquoted(std::string_view element) {
  // The size test keeps a lone quote from counting as both ends.
  if (element.size() >= 2 && element.front() == '"' && element.back() == '"') return element.substr(1, element.size() - 2);
  return element;
}

}  // namespace

// On Windows "C:\x" and "\\server" pass, but "C:x" and "\x" do not: they depend on the current
// directory or drive.
bool IsAbsolutePathElement(std::string_view e, HostFamily family) {
  if (family == HostFamily::kPosix) return !e.empty() && e[0] == '/';
  return (e.size() >= 3 && e[1] == ':' && IsSlash(e[2], family)) ||
         (e.size() >= 2 && IsSlash(e[0], family) && IsSlash(e[1], family));
}

// Empty elements are kept: "/a::/b" gives three, and an empty list gives one empty element.
std::vector<std::string_view> PathElements(std::string_view path_list, HostFamily family) {
  const char separator = PathListSeparator(family);
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t end = path_list.find(separator);
    out.push_back(path_list.substr(0, end));
    if (end == std::string_view::npos) return out;
    path_list.remove_prefix(end + 1);
  }
}

std::string AbsolutePathElements(std::string_view path_list, HostFamily family) {
  std::string out;
  for (std::string_view element : PathElements(path_list, family)) {
    if (!IsAbsolutePathElement(element, family)) continue;
    if (!out.empty()) out += PathListSeparator(family);
    out += element;
  }
  return out;
}

// Stops at the first element that is not absolute, where AbsolutePathElements skips it:
// "/a:/b:.:/c" gives "/a:/b" here and "/a:/b:/c" there.
std::string_view LeadingAbsoluteElements(std::string_view path_list, HostFamily family) {
  std::size_t end = 0;
  for (std::string_view element : PathElements(path_list, family)) {
    if (!IsAbsolutePathElement(element, family)) break;
    // The element is a view into path_list, so the pointer difference is its offset: "/b" above
    // starts at 3, and end becomes 5.
    end = static_cast<std::size_t>(element.data() - path_list.data()) + element.size();
  }
  return path_list.substr(0, end);
}

bool HoldsFolder(std::string_view name, HostFamily family) {
  return name.find_first_of(family == HostFamily::kWindows ? "\\/:" : "/") != std::string_view::npos;
}

// The first match wins. "PATH=" gives an empty value, not nullopt, so SearchPathOf falls back to
// the default only when PATH is missing.
std::optional<std::string> ValueIn(const std::vector<std::string>& environment, std::string_view name,
                                   HostFamily family) {
  for (const std::string& entry : environment)
    if (NameIs(entry, name, family)) return entry.substr(name.size() + 1);
  return std::nullopt;
}

std::string SearchPathOf(const std::vector<std::string>& environment, HostFamily family) {
  return ValueIn(environment, "PATH", family).value_or(kDefaultSearchPath);
}

std::string SearchProgram(std::string_view name, std::string_view path_list, ProgramCheck is_program,
                          HostFamily family) {
  if (name.empty() || HoldsFolder(name, family)) return {};
  for (std::string_view element : PathElements(path_list, family)) {
    if (!IsAbsolutePathElement(element, family)) continue;
    std::string candidate = Joined(element, name, family);
    if (is_program(candidate)) return candidate;
  }
  return {};
}

bool SameWindowsPath(std::string_view a, std::string_view b) {
  // "C:\" keeps its slash, since "C:" alone means the drive's current directory.
  auto trimmed = [](std::string_view p) {
    while (p.size() > 1 && IsSlash(p.back(), HostFamily::kWindows) && p[p.size() - 2] != ':') p.remove_suffix(1);
    return p;
  };
  a = trimmed(a);
  b = trimmed(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x == '/') x = '\\';
    if (y == '/') y = '\\';
    if (x != y) return false;
  }
  return true;
}

std::string SearchCommand(std::string_view name, std::string_view current_dir, std::string_view path_list,
                          std::string_view pathext, ProgramCheck is_program) {
  constexpr HostFamily kCmd = HostFamily::kWindows;
  if (name.empty() || HoldsFolder(name, kCmd)) return {};
  std::vector<std::string> names;
  if (name.find('.') != std::string_view::npos) {
    names.emplace_back(name);
  } else {
    for (std::string_view ext : PathElements(pathext.empty() ? kDefaultPathExt : pathext, kCmd))
      if (!ext.empty()) names.push_back(std::string(name) + std::string(ext));
  }
  std::vector<std::string_view> dirs = {current_dir};
  if (!path_list.empty())
    for (std::string_view element : PathElements(path_list, kCmd))
      if (!Unquoted(element).empty()) dirs.push_back(Unquoted(element));
  // Every extension is tried in one folder before the next folder: with ".COM;.EXE", tool.EXE in
  // the first beats tool.COM in the second.
  for (std::string_view dir : dirs) {
    for (const std::string& candidate_name : names) {
      std::string candidate = Joined(dir, candidate_name, kCmd);
      if (is_program(candidate)) return candidate;
    }
  }
  return {};
}

}  // namespace diz
