// The LHA fallback that runs lha (package lhasa), for the methods
// libarchive does not decode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "unarchiver/member.h"
#include "unarchiver/status.h"

namespace diz::unarc {

// Entries of `lha l` output.
bool ParseLhaListing(std::string_view text, std::vector<Entry>* entries);

ReadResult ReadWithLhasa(const std::string& archive, std::string_view member);

}  // namespace diz::unarc
