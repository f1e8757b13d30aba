// The DWC reader on any bytes: no crash, no read out of bounds, and the
// invariants of every format reader.
#include <cstddef>
#include <cstdint>

#include "fuzz/format_reader_check.h"
#include "readers/dwc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const diz::fuzz::InputClock clock;
  diz::fuzz::CheckFormatReader(diz::readers::ReadDwc, data, size, /*prefix_may_fail=*/true);
  return 0;
}
