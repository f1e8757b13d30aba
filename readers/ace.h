// ACE archives (versions 1.0 and 2.0): the block walk with its header
// checksums, stored members, the LZ77 of 1.0 and the blocked method of
// 2.0 with its DELTA and EXE filters; solid members are decoded in order
// up to the chosen one. Sound and picture compression, encrypted members
// and members split across volumes are refused.
#pragma once

#include <cstddef>

#include "readers/reader.h"

namespace diz::readers {

Result ReadAce(Source& source, const Request& request);

}  // namespace diz::readers
