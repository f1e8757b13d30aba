// The portable part of the process seam: what every host builds from its
// primitives.
#include "host/processes.h"

#include "host/search_path.h"

namespace diz {

ProcessResult RunProcess(const ProcessRequest& request) { return TheProcesses().RunProgram(request); }

std::string ProgramSearchPath() { return SearchPathOf(TheProcesses().Environment()); }

}  // namespace diz
