// The ACE back end: unace, which can only extract into a directory, runs
// in a private temporary one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "unarchiver/member.h"
#include "unarchiver/status.h"

namespace diz::unarc {

// Entries of `unace v` (or `l`) output; false unless the entries match
// the closing count.
bool ParseUnaceListing(std::string_view text, std::vector<Entry>* entries);

ReadResult ReadWithUnace(const std::string& archive, std::string_view member);

}  // namespace diz::unarc
