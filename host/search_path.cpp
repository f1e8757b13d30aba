/*
 * Splits a PATH value into views and answers the path questions from that split: the filter, the
 * leading part and the program search walk PathElements and put elements to IsAbsolutePathElement.
 * Environment lookups go through NameIs, which matches the name in front of the '='. The views
 * point into the caller's string, so that string must outlive them.
 */
#include "host/search_path.h"

namespace diz {

namespace {

bool IsSlash(char c, HostFamily family) { return c == '/' || (family == HostFamily::kWindows && c == '\\'); }

bool NameIs(std::string_view entry, std::string_view name, HostFamily family) {
  // The size test comes first, so that entry[name.size()] is in range. For "PATH", the entry
  // "PATHX=/x" fails here because entry[4] is 'X'.
  if (entry.size() <= name.size() || entry[name.size()] != '=') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = entry[i], n = name[i];
    if (family == HostFamily::kWindows && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (family == HostFamily::kWindows && n >= 'a' && n <= 'z') n = static_cast<char>(n - 'a' + 'A');
    if (c != n) return false;
  }
  return true;
}

}  // namespace

bool IsAbsolutePathElement(std::string_view e, HostFamily family) {
  if (family == HostFamily::kPosix) return !e.empty() && e[0] == '/';
  // "C:t" fails since its third character is no slash: it is relative to the current folder of
  // drive C.
  return (e.size() >= 3 && e[1] == ':' && IsSlash(e[2], family)) ||
         (e.size() >= 2 && IsSlash(e[0], family) && IsSlash(e[1], family));
}

std::vector<std::string_view> PathElements(std::string_view path_list, HostFamily family) {
  const char separator = PathListSeparator(family);
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t end = path_list.find(separator);
    // With no separator left, end is npos and substr takes the rest. So an empty list gives one
    // empty element, and "/a:" gives "/a" and "".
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

std::string_view LeadingAbsoluteElements(std::string_view path_list, HostFamily family) {
  std::size_t end = 0;
  for (std::string_view element : PathElements(path_list, family)) {
    if (!IsAbsolutePathElement(element, family)) break;
    // Each element is a view into path_list, so the pointer difference is its offset. For
    // "/a:/b::/c" end becomes 2, then 3 + 2 = 5, and the empty element stops the loop.
    end = static_cast<std::size_t>(element.data() - path_list.data()) + element.size();
  }
  return path_list.substr(0, end);
}

bool HoldsFolder(std::string_view name, HostFamily family) {
  return name.find_first_of(family == HostFamily::kWindows ? "\\/:" : "/") != std::string_view::npos;
}

std::optional<std::string> ValueIn(const std::vector<std::string>& environment, std::string_view name,
                                   HostFamily family) {
  for (const std::string& entry : environment)
    if (NameIs(entry, name, family)) return entry.substr(name.size() + 1);
  return std::nullopt;
}

std::string SearchPathOf(const std::vector<std::string>& environment, HostFamily family) {
  // Only an unset PATH gets the default; "PATH=" yields the empty string.
  return ValueIn(environment, "PATH", family).value_or(kDefaultSearchPath);
}

std::string SearchProgram(std::string_view name, std::string_view path_list, ProgramCheck is_program,
                          HostFamily family) {
  if (name.empty() || HoldsFolder(name, family)) return {};
  for (std::string_view element : PathElements(path_list, family)) {
    if (!IsAbsolutePathElement(element, family)) continue;
    std::string candidate(element);
    // back() needs a non-empty string, which the absolute check above ensures.
    if (!IsSlash(candidate.back(), family)) candidate += family == HostFamily::kWindows ? '\\' : '/';
    candidate += name;
    if (is_program(candidate)) return candidate;
  }
  return {};
}

}  // namespace diz
