// The ARC and PAK reader on any bytes: no crash, no read out of bounds, and the
// invariants of every format reader.
#include <cstddef>
#include <cstdint>

#include "fuzz/format_reader_check.h"
#include "readers/arc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const diz::fuzz::InputClock clock;
  diz::fuzz::CheckFormatReader(diz::readers::ReadArc, data, size);
  return 0;
}
