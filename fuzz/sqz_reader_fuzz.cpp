// The SQZ reader on any bytes: no crash, no read out of bounds, and the
// invariants of every format reader.
#include <cstddef>
#include <cstdint>

#include "fuzz/format_reader_check.h"
#include "readers/sqz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const diz::fuzz::InputClock clock;
  diz::fuzz::CheckFormatReader(diz::readers::ReadSqz, data, size);
  return 0;
}
