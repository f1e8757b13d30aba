// The stand-in for the DOS unarchivers: installed under each of their
// names, it reads the archive format that name stands for and writes the
// one requested member into the current directory. Where the host cannot
// fork (Windows), gleano and kesto start it once per run in its serving
// mode, and it takes their calls one after the other.
#include <optional>
#include <string>
#include <vector>

#include "host/processes.h"
#include "host/unarc_host.h"
#include "unarchiver/run.h"

namespace {

// One call of the serving mode: argv[0] is the name the stand-in is
// called by.
int ServeOne(int argc, char** argv) { return diz::unarc::StandInMain(std::vector<std::string>(argv, argv + argc)); }

}  // namespace

int main(int argc, char** argv) {
  diz::OpenClosedStandardHandles();
  std::vector<std::string> params = diz::ProgramArguments(argc, argv);
  if (std::optional<int> served = diz::ServeChildCalls(params, ServeOne)) return *served;
  // Windows starts a program by the name typed; the copy's own file name
  // tells which unarchiver it stands for.
  std::vector<std::string> args = {diz::kHostFamily == diz::HostFamily::kWindows ? diz::TheProcesses().ProgramPath()
                                   : argc > 0                                     ? argv[0]
                                                                                  : ""};
  for (std::string& arg : params) args.push_back(std::move(arg));
  return diz::unarc::StandInMain(args);
}
