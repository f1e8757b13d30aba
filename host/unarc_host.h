// What the unarchiver stand-in asks of the operating system besides its
// files (the file-system seam, host/file_system.h) and its back ends (the
// process seam): its stop signals, a time zone looked up once, the folder
// of its own code, and the folder an installer recorded. These are state
// of the stand-in's process, which no test replaces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace diz {

// On SIGINT, SIGQUIT, SIGTERM or SIGHUP (each unless it was ignored at
// start): ends the running back end's process group, removes the member
// file being written, and ends this program by that signal; installed
// once per process, later calls change nothing.
void InstallStopHandlers();

// While one lives, the local time zone is not looked up anew at each
// time conversion: the archive readers turn every entry's DOS time into
// a time of their own, and each such lookup is a system call. The zone
// stays the one the system's default names. POSIX hosts only.
class SteadyTimeZone {
 public:
  SteadyTimeZone();
  ~SteadyTimeZone();
  SteadyTimeZone(const SteadyTimeZone&) = delete;
  SteadyTimeZone& operator=(const SteadyTimeZone&) = delete;

 private:
  bool set_ = false;
};

// The folder of the code running now (the stand-in program, or the
// extraction module that a program's child loaded), ending in a
// separator; the stand-in's data files lie there. Empty when it cannot be
// told.
std::string OwnCodeDirectory();

// The folder an installer recorded in the registry: the first of values
// that the key SOFTWARE\KEY holds, machine-wide or the user's, in the
// 64-bit view or the 32-bit one, with a '\' at its end. Empty when there
// is none, and on hosts without a registry.
std::string RecordedFolder(std::string_view key, const std::vector<std::string>& values);

#if defined(_WIN32)
// A library of another maker, loaded from path with its own folder
// searched first for what it needs, and kept until the process ends;
// nullptr when it cannot be loaded (*why: the system's words).
void* LoadLibraryFile(const std::string& path, std::string* why);
// The function the library exports under name; nullptr when it has none.
void* LibraryFunction(void* library, const char* name);
// Frees a string such a library handed over (a BSTR, SysFreeString).
void FreeLibraryString(wchar_t* text);
// A name the library handed over in UTF-16, as the programs see names: in
// the OEM code page, with '?' for what it cannot hold.
std::string NameFromWide(const wchar_t* text, std::size_t size);
#endif

}  // namespace diz
