// The listing importer: adds the new files of an area to its FILES.BBS,
// and with CLEANUP removes the entries of files that are gone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace diz {

// The program's own directory: its path up to and including the last
// separator.
std::string HomeDirOf(std::string_view program_path);

// The area directory as typed, kept ready for appending a file name.
// Empty when it would not fit in 255 characters.
std::string AreaPathOf(std::string_view parameter);

// The whole run; args are the parameters without the program name.
// Returns the exit code.
int RunImporter(const std::vector<std::string>& args);

}  // namespace diz
