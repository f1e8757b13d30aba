// The back-end run of the Windows process seam (Processes::RunProgram).
#pragma once

#include "host/processes.h"

namespace diz::win32 {

ProcessResult RunBackEnd(const ProcessRequest& request);

}  // namespace diz::win32
