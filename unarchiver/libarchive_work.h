// What the stand-in asks of libarchive costs from the call's work budget
// (readers/budget.h, 64 MiB plus 64 units a byte of the archive), one
// budget for everything one read makes libarchive do:
// - each entry listed costs kEntryUnits and its name's length (the
//   listing of today's kinds, where a crafted ISO directory can hold
//   itself over and over);
// - a compressed stream that the stand-in decodes for libarchive (the tar
//   inside gzip, bzip2, xz, zstd) costs a unit for every byte it gives,
//   up to the end of the stream;
// - the entries passed over: by a seek where libarchive can; where it
//   could only decode them to find their end (a ZIP read as a stream) they
//   are read here and thrown away, each byte from the budget; and where
//   it decodes them later, on the way to the next entry read from the
//   same solid block (7z, CAB), their listed sizes are charged when that
//   read begins.
// The one place that says which entries those are, for every format the
// stand-in reads with libarchive.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>

#include "readers/budget.h"

namespace diz::unarc {

// How libarchive moves past the data of the entry just read.
enum class PassOverBy {
  kSeek,      // by a seek or a read that decodes nothing
  kDecoding,  // only by decoding it: a ZIP entry read as a stream (no
              // central directory) that states its sizes after its data,
              // and a 7z or CAB entry once data of the archive was read
  kDeferral,  // not at all yet: a 7z or CAB entry before any data was read,
              // decoded by the next read from its solid block
};
PassOverBy HowPassedOver(archive* a, archive_entry* entry, bool data_read);

class LibarchiveWork {
 public:
  // The cost of an entry listed, besides its name: so 16,384 entries fit
  // the budget of any archive, and one more for every 64 of its bytes.
  static constexpr std::uint64_t kEntryUnits = 4096;

  explicit LibarchiveWork(std::uint64_t archive_size) : budget_(archive_size) {}

  // Counts work done outside libarchive (a decoded stream's bytes); false
  // once the budget is spent.
  bool Spend(std::uint64_t units) { return budget_.Spend(units); }
  // An entry listed; false once the budget is spent.
  bool Listed(archive_entry* entry);

  // Moves past the data of the entry just read. ARCHIVE_OK, or what
  // libarchive said; past the budget ARCHIVE_FATAL, with over_budget().
  int PassOver(archive* a, archive_entry* entry);
  // Before the data of the entry just read is read: what libarchive
  // decodes on its way there is charged. False past the budget.
  bool BeginRead();
  // The archive opened anew: what the last opening passed over and never
  // read is not decoded.
  void NewPass() {
    data_read_ = false;
    deferred_ = 0;
  }

  // The budget itself, for the work done on the archive's bytes before
  // libarchive reads them (a 7z header decoded to see its coders).
  readers::WorkBudget& budget() { return budget_; }
  bool over_budget() const { return budget_.exhausted(); }
  std::uint64_t spent() const { return budget_.spent(); }
  // The damage of a read past the budget, in the entry named.
  static std::string Detail(const std::string& name) { return readers::OverBudget(name); }

 private:
  readers::WorkBudget budget_;
  bool data_read_ = false;
  std::uint64_t deferred_ = 0;  // listed sizes passed over, not yet decoded
};

}  // namespace diz::unarc
