// The stop after a failed line read, line write, end test or close:
// standard output is written out, then "Runtime error NNN at XXXX:XXXX."
// and the program ends with the code.
#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>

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

// Identifies the failing call site: two 16-bit groups, stable per site (the
// source file and line). Computed when the code is compiled, so a default
// argument costs nothing on the hot paths.
struct ErrorSite {
  std::uint16_t segment;
  std::uint16_t offset;
  static consteval ErrorSite Here(std::source_location where = std::source_location::current()) {
    return ErrorSite{detail::FoldFileName(where.file_name()), static_cast<std::uint16_t>(where.line())};
  }
};

// "Runtime error 101 at 1A2B:0042." (without the line end).
std::string RuntimeErrorText(int code, ErrorSite site);

[[noreturn]] void RuntimeErrorStop(int code, ErrorSite site);

// Tests replace the stop (say, by a throw); the handler must not return.
using RuntimeErrorHandler = std::function<void(int code, ErrorSite site)>;
void SetRuntimeErrorHandler(RuntimeErrorHandler handler);

}  // namespace diz
