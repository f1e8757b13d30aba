// DWC archives: the members' data from the start of the file, then a
// directory of fixed-size member headers, then a trailer that ends the
// file with "DWC" and gives the sizes of both. Members are stored or
// "crunched" (LZW); the CRC-16 of each member covers its packed bytes.
#pragma once

#include <cstddef>

#include "readers/reader.h"

namespace diz::readers {

Result ReadDwc(Source& source, const Request& request);

}  // namespace diz::readers
