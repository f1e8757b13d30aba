// ZOO archives: a header, then a linked list of directory entries, each
// pointing at its member's data; members stored (0), LZW-compressed (1)
// or in -lh5- blocks (2), each checked by its CRC-16/ARC.
#pragma once

#include <cstddef>

#include "readers/reader.h"

namespace diz::readers {

Result ReadZoo(Source& source, const Request& request);

}  // namespace diz::readers
