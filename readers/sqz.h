// SQZ archives: "HLSQZ1", then a list of blocks (comments, labels,
// trailers and members), each member with a summed header, its packed
// data and the CRC-32 of its original bytes. Members are stored or
// compressed with an LZ77 scheme in blocks of static prefix codes
// (methods 1 to 4).
#pragma once

#include <cstddef>

#include "readers/reader.h"

namespace diz::readers {

Result ReadSqz(Source& source, const Request& request);

}  // namespace diz::readers
