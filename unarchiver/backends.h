// The back ends for each format, best first.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "unarchiver/archive_file.h"
#include "unarchiver/names.h"
#include "unarchiver/status.h"

namespace diz::unarc {

using Reader = std::function<ReadResult(const ArchiveFile& archive, std::string_view member)>;

struct Backend {
  std::string name;  // for messages
  Reader read;
};

// Empty for the formats nothing here reads.
std::vector<Backend> BackendsFor(Format format);

// Tries the back ends in turn: the first that yields the member wins; a
// complete listing without the member ends the search.
ReadResult ReadMember(const std::vector<Backend>& backends, const ArchiveFile& archive,
                      std::string_view member);

}  // namespace diz::unarc
