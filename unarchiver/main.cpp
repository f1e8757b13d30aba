// The stand-in for the DOS unarchivers: installed under each of their
// names, it reads the archive format that name stands for and writes the
// one requested member into the current directory.
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/process.h"
#include "host/unarc_host.h"
#include "unarchiver/run.h"

int main(int argc, char** argv) {
  if (std::optional<int> code = diz::RunTrampolineIfAsked(argc, argv)) return *code;
  diz::OpenClosedStandardHandles();
  return diz::unarc::StandInMain(std::vector<std::string>(argv, argv + argc));
}
