// Writing a whole new file in one step on Windows (FileSystem::WriteFile),
// and the clean-up the stop handler makes meanwhile.
#pragma once

#if defined(_WIN32)

#include <string>
#include <string_view>

namespace diz::win32 {

// As FileSystem::WriteFile.
int WriteNewFile(const std::string& path, std::string_view data, std::string* error_text);

// For the stop handler: removes the temporary name of a file that
// WriteNewFile is writing now.
void RemovePendingFile();

}  // namespace diz::win32

#endif
