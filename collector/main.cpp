#include <optional>
#include <string>
#include <vector>

#include "collector/gleano.h"
#include "host/processes.h"
#include "dos/console.h"

int main(int argc, char** argv) {
  // The stand-in's back ends, started from this program's child, come
  // through this program as their trampoline.
  if (std::optional<int> code = diz::RunTrampolineIfAsked(argc, argv)) return *code;
  // Before any file is opened: none may take the place of a closed
  // standard handle.
  diz::OpenClosedStandardHandles();
  diz::TheProcesses().InstallInterruptHandlers();
  const std::vector<std::string> args = diz::ProgramArguments(argc, argv);
  diz::ExitProgram(diz::RunCollector(args));
}
