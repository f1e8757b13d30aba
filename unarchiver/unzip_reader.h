// The last ZIP back end: Info-ZIP's unzip.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "unarchiver/member.h"
#include "unarchiver/status.h"

namespace diz::unarc {

// Entries of `unzip -Zl` output.
bool ParseZipinfoListing(std::string_view text, std::vector<Entry>* entries);

// The member name as an unzip pattern that matches only itself, or empty
// when it cannot be written as one.
std::string UnzipLiteralPattern(const std::string& name);

ReadResult ReadWithUnzip(const std::string& archive, std::string_view member);

}  // namespace diz::unarc
