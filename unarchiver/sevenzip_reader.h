// The ZIP and ARJ back end that runs 7zz (package 7zip).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "unarchiver/member.h"
#include "unarchiver/names.h"
#include "unarchiver/status.h"

namespace diz::unarc {

// Entries of `7zz l -slt -ba` output.
bool ParseSevenZipListing(std::string_view text, std::vector<Entry>* entries);

ReadResult ReadWithSevenZip(Format format, const std::string& archive, std::string_view member);

}  // namespace diz::unarc
