// The back end that runs lsar and unar (package unar): ZOO, and the
// fallback for ARC, PAK, ARJ and RAR.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "unarchiver/member.h"
#include "unarchiver/names.h"
#include "unarchiver/status.h"

namespace diz::unarc {

// Entries of `lsar -ja` output, if it names the expected format.
bool ParseLsarListing(std::string_view text, Format format, std::vector<Entry>* entries);

ReadResult ReadWithUnar(Format format, const std::string& archive, std::string_view member);

}  // namespace diz::unarc
