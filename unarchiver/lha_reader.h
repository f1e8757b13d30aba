// The LHA reader for the methods libarchive does not decode (-lh1-,
// -pm0- and the like), in process with liblhasa.
#pragma once

#include <string_view>

#include "unarchiver/archive_file.h"
#include "unarchiver/status.h"

namespace diz::unarc {

ReadResult ReadWithLhasa(const ArchiveFile& archive, std::string_view member);

}  // namespace diz::unarc
