// The stop after a failed line read, line write, end test or close:
// standard output is written out, then "Runtime error NNN at XXXX:XXXX."
// and the program ends with the code.
#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>

namespace diz {

// Identifies the failing call site: two 16-bit groups, stable per site.
struct ErrorSite {
  std::uint16_t segment;
  std::uint16_t offset;
  static ErrorSite Here(std::source_location where = std::source_location::current());
};

// "Runtime error 101 at 1A2B:0042." (without the line end).
std::string RuntimeErrorText(int code, ErrorSite site);

[[noreturn]] void RuntimeErrorStop(int code, ErrorSite site);

// Tests replace the stop (say, by a throw); the handler must not return.
using RuntimeErrorHandler = std::function<void(int code, ErrorSite site)>;
void SetRuntimeErrorHandler(RuntimeErrorHandler handler);

}  // namespace diz
