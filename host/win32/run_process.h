// The back-end run of the Windows process seam (Processes::RunProgram).
#pragma once

#include "host/processes.h"
#include "host/win32/handle.h"

namespace diz::win32 {

ProcessResult RunBackEnd(const ProcessRequest& request);

// A job whose programs all end when its last handle is closed: when this
// program ends, however it ends. The error of what failed, else 0.
DWORD MakeJob(Handle* job);

}  // namespace diz::win32
