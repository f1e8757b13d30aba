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

}  // namespace diz
