// The CRC-32 that each file header of a RAR 1.5-4 archive records, in
// archive order: libarchive does not check it for stored members.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "unarchiver/archive_blocks.h"

namespace diz::unarc {

// Nothing when the headers cannot be walked (damaged, encrypted headers,
// or not RAR 1.5-4).
std::optional<std::vector<std::uint32_t>> RarFileCrcs(ArchiveBlocks& archive);
// The same for an archive held in memory.
std::optional<std::vector<std::uint32_t>> RarFileCrcsOf(std::string_view archive);

std::uint32_t Crc32Of(const std::string& data);

}  // namespace diz::unarc
