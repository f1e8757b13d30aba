// Writing a whole new file in one step on POSIX hosts (FileSystem::WriteFile),
// and the clean-up a stop handler makes meanwhile.
#pragma once

#include <string>
#include <string_view>

namespace diz::posix {

// As FileSystem::WriteFile.
int WriteNewFile(const std::string& path, std::string_view data, std::string* error_text);

// For a signal handler (async-signal-safe): removes the temporary name of
// a file that WriteNewFile is writing now, where it needs one.
void RemovePendingFile();

}  // namespace diz::posix
