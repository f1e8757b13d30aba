// The place of a failed operation, for the runtime-error line: two 16-bit
// groups, stable per call site (the source file and line).
#pragma once

#include <cstdint>
#include <source_location>

namespace diz {

namespace detail {

constexpr std::uint16_t FoldFileName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  // FNV-1a over the file's base name, folded to 16 bits.
  std::uint32_t h = 2166136261u;
  for (const char* p = base; *p != '\0'; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  return static_cast<std::uint16_t>(h ^ (h >> 16));
}

}  // namespace detail

// Made from the caller's std::source_location when the code is compiled:
// a parameter `ErrorSite site = std::source_location::current()` names the
// line that calls the function, and costs nothing on the hot paths.
struct ErrorSite {
  std::uint16_t segment;
  std::uint16_t offset;
  consteval ErrorSite(std::source_location where)
      : segment(detail::FoldFileName(where.file_name())),
        offset(static_cast<std::uint16_t>(where.line())) {}
  constexpr ErrorSite(std::uint16_t segment_, std::uint16_t offset_)
      : segment(segment_), offset(offset_) {}
};

}  // namespace diz
