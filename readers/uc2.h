// UC2 archives: the header, the compressed central directory, the master
// dictionaries a member is compressed against (chained, ending at the
// fixed super master or at none), the LZ77 + prefix-code decoder with its
// delta variants, and the 16-bit checksum.
//
// Almost every member depends on the super master: 49,152 bytes of data of
// the original program that are not part of this code. The caller loads
// them (the stand-in, from the data file installed beside it), checks them
// with IsSuperMaster and passes them in as the request's dictionary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "readers/reader.h"

namespace diz::readers {

inline constexpr std::size_t kUc2SuperMasterSize = 49152;

// The archive's checksum: 0xA55A with every little-endian 16-bit word XORed
// in (a last odd byte as a low byte).
std::uint16_t Uc2Checksum(std::string_view data, std::uint16_t sum = 0xA55A);

// True when bytes are the super master: 49,152 bytes whose checksum is
// 0x1E55.
bool IsSuperMaster(std::string_view bytes);

// The reader. When the request's dictionary is not the super master
// (IsSuperMaster), a member that needs it fails as unsupported.
Result ReadUc2(Source& source, const Request& request);

}  // namespace diz::readers
