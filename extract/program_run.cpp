/*
 * Keeps the active runs as a chain through outer_: a new run puts itself and its directory cache
 * in place, and its end restores the one before, so nested runs must end innermost first.
 */
#include "extract/program_run.h"

namespace diz {

namespace {
ProgramRun* active_run = nullptr;
}

ProgramRun::ProgramRun() : outer_(active_run) {
  active_run = this;
  SetActiveDirectoryCache(&directories);
}

ProgramRun::~ProgramRun() {
  active_run = outer_;
  SetActiveDirectoryCache(outer_ != nullptr ? &outer_->directories : nullptr);
}

ProgramRun* ActiveRun() { return active_run; }

Asked WhatIsAsked(const std::vector<std::string>& args) {
  if (args.empty()) return Asked::kUsage;
  if (args.size() > 1) return Asked::kWork;
  if (args[0] == "--version") return Asked::kVersion;
  return args[0] == "--help" || args[0] == "-h" ? Asked::kUsage : Asked::kWork;
}

}  // namespace diz
