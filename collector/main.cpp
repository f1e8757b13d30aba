#include <string>
#include <vector>

#include "collector/gleano.h"
#include "host/host.h"

int main(int argc, char** argv) {
  // Before any file is opened: none may take the place of a closed
  // standard handle.
  diz::OpenClosedStandardHandles();
  diz::TheHost().InstallInterruptHandlers();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  diz::TheHost().Exit(diz::RunCollector(args));
}
