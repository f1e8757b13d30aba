// The stand-in for the DOS unarchivers: installed under each of their
// names, it reads the archive format that name stands for and writes the
// one requested member into the current directory.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/process.h"
#include "host/unarc_host.h"
#include "unarchiver/backends.h"
#include "unarchiver/run.h"

int main(int argc, char** argv) {
  if (std::optional<int> code = diz::RunTrampolineIfAsked(argc, argv)) return *code;
  diz::OpenClosedStandardHandles();
  diz::InstallStopHandlers();
  std::vector<std::string> args(argv + 1, argv + argc);
  diz::unarc::Outcome outcome =
      diz::unarc::RunStandIn(argc > 0 ? argv[0] : "", args, diz::unarc::BackendsFor);
  if (!outcome.message.empty()) std::fprintf(stderr, "%s\n", diz::unarc::OneLine(outcome.message).c_str());
  return static_cast<int>(outcome.code);
}
