// The ARC and PAK back end that runs nomarch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "unarchiver/member.h"
#include "unarchiver/status.h"

namespace diz::unarc {

// Entries of `nomarch -U -lv` output.
bool ParseNomarchListing(std::string_view text, std::vector<Entry>* entries);

ReadResult ReadWithNomarch(const std::string& archive, std::string_view member);

}  // namespace diz::unarc
