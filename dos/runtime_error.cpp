#include "dos/runtime_error.h"

#include <cstdio>
#include <cstdlib>

#include "dos/console.h"
#include "host/host.h"

namespace diz {

namespace {

RuntimeErrorHandler& Handler() {
  static RuntimeErrorHandler handler;
  return handler;
}

}  // namespace

std::string RuntimeErrorText(int code, ErrorSite site) {
  char text[64];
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
  ExitProgram(code);
  std::_Exit(code);  // a test host's Exit may return
}

}  // namespace diz
