#include "readers/budget.h"

namespace diz::readers {

std::string OverBudget(const std::string& where) {
  std::string detail = "more work than an archive of this size may take";
  return where.empty() ? detail : detail + " in " + where;
}

}  // namespace diz::readers
