// What the stand-in asks of libarchive costs from the call's work budget
// (readers/budget.h, 64 MiB plus 64 units a byte of the archive): the
// entries before the chosen one are passed over by a seek where
// libarchive can, and where it could only decode them to find their end
// they are read here and thrown away, each byte from the budget. The one
// place that says which entries those are, for every format the stand-in
// reads with libarchive.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>

#include "readers/budget.h"

namespace diz::unarc {

// Whether libarchive can move past the data of the entry just read only
// by decoding it: a ZIP entry read as a stream (no central directory)
// that states its sizes after its data.
bool SkipDecodes(archive* a, archive_entry* entry);

class LibarchiveWork {
 public:
  explicit LibarchiveWork(std::uint64_t archive_size) : budget_(archive_size) {}

  // Moves past the data of the entry just read. ARCHIVE_OK, or what
  // libarchive said; past the budget ARCHIVE_FATAL, with over_budget().
  int PassOver(archive* a, archive_entry* entry);

  bool over_budget() const { return budget_.exhausted(); }
  // The damage of a read past the budget, in the entry named.
  static std::string Detail(const std::string& name) { return readers::OverBudget(name); }

 private:
  readers::WorkBudget budget_;
};

}  // namespace diz::unarc
