// The in-process reader for the formats libarchive decodes (ZIP, LHA, RAR),
// each opened with that one format enabled. The archive is read through
// file when it is given (opened on path), else by its path.
#pragma once

#include <string>
#include <string_view>

#include "host/unarc_host.h"
#include "unarchiver/names.h"
#include "unarchiver/status.h"

namespace diz::unarc {

ReadResult ReadWithLibarchive(Format format, const std::string& archive, const diz::RegularFile* file,
                              std::string_view member);

}  // namespace diz::unarc
