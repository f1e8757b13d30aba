// The stand-in for the DOS unarchivers: installed under each of their
// names, it reads the archive format that name stands for and writes the
// one requested member into the current directory.
#include <string>
#include <vector>

#include "host/processes.h"
#include "host/unarc_host.h"
#include "unarchiver/run.h"

int main(int argc, char** argv) {
  diz::OpenClosedStandardHandles();
  // Windows starts a program by the name typed; the copy's own file name
  // tells which unarchiver it stands for.
  std::vector<std::string> args = {diz::kHostFamily == diz::HostFamily::kWindows ? diz::TheProcesses().ProgramPath()
                                   : argc > 0                                     ? argv[0]
                                                                                  : ""};
  for (std::string& arg : diz::ProgramArguments(argc, argv)) args.push_back(std::move(arg));
  return diz::unarc::StandInMain(args);
}
