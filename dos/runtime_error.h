// The stop after a failed line read, line write, end test or close:
// standard output is written out, then "Runtime error NNN at XXXX:XXXX."
// and the program ends with the code.
#pragma once

#include <functional>
#include <string>

#include "dos/error_site.h"

namespace diz {

// "Runtime error 101 at 1A2B:0042." (without the line end).
std::string RuntimeErrorText(int code, ErrorSite site);

[[noreturn]] void RuntimeErrorStop(int code, ErrorSite site);

// Tests replace the stop (say, by a throw); the handler must not return.
using RuntimeErrorHandler = std::function<void(int code, ErrorSite site)>;
void SetRuntimeErrorHandler(RuntimeErrorHandler handler);

}  // namespace diz
