#include "readers/budget.h"

namespace diz::readers {

std::string OverBudget(const std::string& where) {
  std::string detail = "more work than an archive of this size may take";
  return where.empty() ? detail : detail + " in " + where;
}

std::string WindowAbove(std::uint64_t bytes) {
  const std::string most = "more than " + std::to_string(kMaxWindowBytes >> 20) + " MiB";
  if (bytes <= kMaxWindowBytes) return "a window or dictionary of " + most;
  // What the decoder needs besides the window is some KiB: whole MiB.
  const std::uint64_t mebibytes = bytes >> 20;
  if (mebibytes <= (kMaxWindowBytes >> 20)) return "a window or dictionary of " + most;
  return "a window or dictionary of " + std::to_string(mebibytes) + " MiB, " + most;
}

}  // namespace diz::readers
