// The work one read of an archive may do. A decoder's cost must follow
// what it is given: bytes decoded and thrown away (the members before the
// chosen one of a solid stream, run-length pairs that write nothing),
// table strings walked, code tables built and bytes read again all count
// against a budget that grows with the archive's size, so that a solid
// archive with large members before the description still reads and a
// small archive cannot buy unbounded work. Past the budget the archive
// counts as damaged.
//
// One budget per call of a reader (the stand-in's call of libarchive too):
// the decoders spend from it where they work, and their loops stop once it
// is spent. A unit is a byte's worth of simple work: a byte decoded, a
// byte of a table string walked, a slot of a code table built, a byte
// read again. A byte that passes through two layers (a string walked,
// then the run-length layer) costs a unit in each.
#pragma once

#include <cstdint>
#include <string>

namespace diz::readers {

class WorkBudget {
 public:
  // 64 MiB plus 64 units per byte of the archive.
  static constexpr std::uint64_t kBase = std::uint64_t{64} << 20;
  static constexpr std::uint64_t kPerArchiveByte = 64;

  explicit WorkBudget(std::uint64_t archive_size)
      : limit_(kBase + (archive_size < kLargest ? archive_size : kLargest) * kPerArchiveByte) {}

  // Counts work done; false once the total is past the budget (and from
  // then on).
  bool Spend(std::uint64_t units) {
    spent_ = units > limit_ + 1 - spent_ ? limit_ + 1 : spent_ + units;
    return spent_ <= limit_;
  }
  bool exhausted() const { return spent_ > limit_; }
  std::uint64_t limit() const { return limit_; }
  std::uint64_t spent() const { return spent_; }

 private:
  static constexpr std::uint64_t kLargest = std::uint64_t{1} << 50;  // sizes beyond count as this
  std::uint64_t limit_;
  std::uint64_t spent_ = 0;  // at most limit_ + 1
};

// The largest window or dictionary an archive may declare; below it,
// memory follows what the archive declares.
inline constexpr std::uint64_t kMaxWindowBytes = std::uint64_t{256} << 20;

// The detail of an archive refused for the window or dictionary it
// declares (bytes, when known; 0: not known how much above the largest).
std::string WindowAbove(std::uint64_t bytes = 0);

// The detail of a read that ran out of its budget, in where (a member's
// name, "the block list"; empty: the caller adds it): the archive is
// damaged.
std::string OverBudget(const std::string& where = {});

}  // namespace diz::readers
