// Where the stand-in looks for the 7-Zip console program.
#pragma once

#include <string>

namespace diz::unarc {

// Its name, for messages.
#if defined(_WIN32)
constexpr const char* kSevenZipName = "7z.exe";
#else
constexpr const char* kSevenZipName = "7zz";
#endif

// 7zz on PATH (absolute elements only); on Windows 7z.exe on PATH, else in
// the folder 7-Zip's installer recorded, else in %ProgramFiles%\7-Zip\.
// Empty when there is none.
std::string FindSevenZip();

}  // namespace diz::unarc
