// The back ends for the formats the project reads itself (ARC, PAK, ZOO,
// ACE, UC2, SQZ, DWC): the readers of readers/, handed the archive through
// the file-system seam, so that they read it alike on every host.
#pragma once

#include "unarchiver/backends.h"
#include "unarchiver/names.h"

namespace diz::unarc {

// The one back end for format, or nothing when no reader of our own reads
// it.
std::optional<Backend> OwnReaderFor(Format format);

// Where the stand-in finds its data files (UC2's super master): the folder
// of its program or module.
constexpr const char* kSuperMasterName = "super.dat";

}  // namespace diz::unarc
