// Writing the member into the current directory without following links
// and without leaving a partial file.
#pragma once

#include <string>
#include <string_view>

namespace diz::unarc {

// Writes data to dir/name through a fresh temporary file in dir that is
// renamed over name at the end: an existing name (a link included) is
// replaced, never written through. Returns false with a reason on failure,
// having removed the temporary file.
bool WriteMemberFile(const std::string& dir, const std::string& name, std::string_view data,
                     std::string* reason);

}  // namespace diz::unarc
