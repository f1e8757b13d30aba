// The stand-in's own reading of a 7z header's coders on any bytes, as a
// whole archive (its signature header, then the header where that says)
// and as a header read already: no crash, no read out of bounds, no more
// work than the budget allows, the same answer twice, within the time an
// input may take.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "readers/budget.h"
#include "readers/source.h"
#include "unarchiver/seven_zip_header.h"

using namespace diz;

namespace {

std::optional<std::uint64_t> Whole(std::string_view bytes) {
  readers::MemorySource source(bytes);
  readers::WorkBudget budget(bytes.size());
  const std::optional<std::uint64_t> window = unarc::SevenZipWindow(source, budget);
  FUZZ_CHECK(budget.spent() <= budget.limit() + 1);
  return window;
}

std::optional<std::uint64_t> HeaderOnly(std::string_view bytes) {
  readers::MemorySource source(bytes);
  readers::WorkBudget budget(bytes.size());
  const std::optional<std::uint64_t> window = unarc::SevenZipHeaderWindow(bytes, source, budget);
  FUZZ_CHECK(budget.spent() <= budget.limit() + 1);
  return window;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  diz::fuzz::InputClock clock;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(Whole(bytes) == Whole(bytes));
  FUZZ_CHECK(HeaderOnly(bytes) == HeaderOnly(bytes));
  return 0;
}
