#include <string>
#include <vector>

#include "host/processes.h"
#include "dos/console.h"
#include "importer/kesto.h"

int main(int argc, char** argv) {
  // Before any file is opened: none may take the place of a closed
  // standard handle.
  diz::OpenClosedStandardHandles();
  diz::TheProcesses().InstallInterruptHandlers();
  const std::vector<std::string> args = diz::ProgramArguments(argc, argv);
  diz::ExitProgram(diz::RunImporter(args));
}
