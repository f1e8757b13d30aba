// ARC and PAK archives (one container): a chain of member headers, each
// marked 0x1A, ended by 1A 00. Methods: stored (1, 2), packed (3, run
// lengths), squeezed (4, Huffman), crunched (5 to 8, LZW), squashed (9),
// PAK's crushed (10) and distilled (11). PAK's extended records after the
// end give members their folders.
#pragma once

#include <cstddef>

#include "readers/reader.h"

namespace diz::readers {

Result ReadArc(Source& source, const Request& request);

}  // namespace diz::readers
