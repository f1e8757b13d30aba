// The in-process reader for the formats libarchive decodes (ZIP, LHA, RAR;
// 7z, CAB and ISO 9660; tar, plain or in a gzip, bzip2, xz or zstd
// stream), each opened with only its formats enabled, reading the
// archive's file through callbacks.
#pragma once

#include <string_view>

#include "unarchiver/archive_file.h"
#include "unarchiver/names.h"
#include "unarchiver/status.h"

namespace diz::unarc {

ReadResult ReadWithLibarchive(Format format, const ArchiveFile& archive, std::string_view member);

}  // namespace diz::unarc
