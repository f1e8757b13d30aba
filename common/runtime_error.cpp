/*
 * Ends the program on a runtime error: an installed handler gets the code and site first, and if
 * there is none, or it returns, the message goes to standard output and the process exits with the
 * code.
 */
#include "common/runtime_error.h"

#include <cstdio>
#include <cstdlib>

#include "common/console.h"
#include "common/host.h"

namespace diz {

namespace {

RuntimeErrorHandler& Handler() {
  static RuntimeErrorHandler handler;
  return handler;
}

std::uint16_t Fold(const char* text) {
  // FNV-1a over the file name, folded to 16 bits.
  std::uint32_t h = 2166136261u;
  for (const char* p = text; *p != '\0'; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  // Mixing in the high half lets all 32 hash bits affect the result.
  return static_cast<std::uint16_t>(h ^ (h >> 16));
}

const char* BaseName(const char* path) {
  const char* base = path;
  // Both separators count, so src/a.cpp and src\a.cpp both give a.cpp.
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

}  // namespace

ErrorSite ErrorSite::Here(std::source_location where) {
  return ErrorSite{Fold(BaseName(where.file_name())), static_cast<std::uint16_t>(where.line())};
}

std::string RuntimeErrorText(int code, ErrorSite site) {
  char text[64];
  // Only the last three digits show, zero-padded: 5 prints as 005, 1101 as 101.
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", code % 1000, site.segment,
                site.offset);
  return text;
}

void SetRuntimeErrorHandler(RuntimeErrorHandler handler) { Handler() = std::move(handler); }

void RuntimeErrorStop(int code, ErrorSite site) {
  if (Handler()) Handler()(code, site);
  Console& out = TheConsole();
  out.Flush();  // a failure here cannot be reported any better
  out.WriteRaw(RuntimeErrorText(code, site) + "\r\n");
  out.Flush();
  TheHost().Exit(code);
  std::_Exit(code);  // a test host's Exit may return
}

}  // namespace diz
