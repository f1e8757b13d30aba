// Finding the host file behind an upper-cased DOS name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace diz::unarc {

// The first of host_names (taken in ascending byte order) whose DOS
// upper-case form equals wanted, or nothing.
std::optional<std::string> MatchDosName(std::vector<std::string> host_names,
                                        std::string_view wanted);

// The path itself when a file is there; otherwise the same directory
// with the last component replaced by the host name that upper-cases to
// it; otherwise the path unchanged (opening it then fails).
std::string ResolveArchivePath(const std::string& path);

}  // namespace diz::unarc
