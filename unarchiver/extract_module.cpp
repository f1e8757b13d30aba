// The stand-in's extraction as a shared module, which the programs' child
// process loads where a shell would only start the stand-in: the programs
// themselves then map neither it nor its libraries.
#include <string>
#include <vector>

#include "unarchiver/extract_module.h"
#include "unarchiver/run.h"

extern "C" __attribute__((visibility("default"))) int diz_extract_main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return diz::unarc::StandInMain(args);
}
