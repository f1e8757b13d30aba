// The in-process reader for the formats libarchive decodes (ZIP, LHA, RAR),
// each opened with that one format enabled. bytes, when given, are the
// whole archive file, read once: then no file is read here.
#pragma once

#include <string>
#include <string_view>

#include "unarchiver/names.h"
#include "unarchiver/status.h"

namespace diz::unarc {

ReadResult ReadWithLibarchive(Format format, const std::string& archive, const std::string* bytes,
                              std::string_view member);

}  // namespace diz::unarc
