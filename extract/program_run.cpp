/*
 * Keeps runs as a stack linked through outer_, the newest one active with its directory cache in
 * use, and answers the command line before any work starts.
 */
#include "extract/program_run.h"

#include "dos/console.h"
#include "text/text.h"
#include "version.h"

namespace diz {

namespace {

ProgramRun* active_run = nullptr;

// What the command line asks for.
enum class Asked { kWork, kUsage, kVersion };

Asked WhatIsAsked(const std::vector<std::string>& args) {
  if (args.empty()) return Asked::kUsage;
  // An option counts only when alone: --version followed by a file name is kWork.
  if (args.size() > 1) return Asked::kWork;
  if (args[0] == "--version") return Asked::kVersion;
  return args[0] == "--help" || args[0] == "-h" ? Asked::kUsage : Asked::kWork;
}

}  // namespace

ProgramRun::ProgramRun() : outer_(active_run) {
  active_run = this;
  SetActiveDirectoryCache(&directories);
}

ProgramRun::~ProgramRun() {
  // Runs must end in the reverse order of their making, or active_run would be left pointing at
  // one already gone.
  active_run = outer_;
  SetActiveDirectoryCache(outer_ != nullptr ? &outer_->directories : nullptr);
}

ProgramRun* ActiveRun() { return active_run; }

std::optional<int> StartProgram(const ProgramFace& face, const std::vector<std::string>& args) {
  LoadCaseTables();
  Console& out = TheConsole();
  const Asked asked = WhatIsAsked(args);
  if (asked == Asked::kVersion) {
    out.Write(std::string(face.name) + " (diztools) " DIZ_VERSION "\n");
    out.Flush();
    return kExitDone;
  }
  out.WriteBanner(std::string(face.title) + " " DIZ_VERSION " by Orvand, Velmar", face.rule_width);
  if (asked == Asked::kUsage) {
    face.write_usage(out);
    out.Flush();
    return kExitDone;
  }
  return std::nullopt;
}

}  // namespace diz
