// The back-end run of the POSIX process seam (Processes::RunProgram).
#pragma once

#include "host/processes.h"

namespace diz::posix {

ProcessResult RunBackEnd(const ProcessRequest& request);

}  // namespace diz::posix
