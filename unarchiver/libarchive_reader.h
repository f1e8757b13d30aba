// The in-process reader for the formats libarchive decodes (ZIP, LHA, RAR),
// each opened with that one format enabled.
#pragma once

#include <string>
#include <string_view>

#include "unarchiver/names.h"
#include "unarchiver/status.h"

namespace diz::unarc {

ReadResult ReadWithLibarchive(Format format, const std::string& archive, std::string_view member);

}  // namespace diz::unarc
