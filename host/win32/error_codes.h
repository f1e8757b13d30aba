// Windows error codes to the DOS codes the callers test: the one table of
// the Windows host, for the file calls and for starting programs alike.
#pragma once

#if defined(_WIN32)

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace diz::win32 {

enum class Operation { kOpen, kRead, kWrite, kClose, kOther, kStart };

int DosCodeFor(DWORD error, Operation op);
inline int LastError(Operation op) { return DosCodeFor(::GetLastError(), op); }

// The system's words for a Windows error, for messages.
std::string ErrorText(DWORD error);

// Writes all of data to h, in pieces the system takes; the DOS code of a
// failure (101 when nothing more is taken).
int WriteAll(HANDLE h, const char* data, std::size_t size);

// A host path cannot hold a NUL.
inline bool HoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// A FILETIME (100 ns since 1601) in nanoseconds.
inline std::int64_t Nanoseconds(const FILETIME& t) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 100;
}

constexpr DWORD kHiddenAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// The attributes a replacement takes over from the file it replaces.
constexpr DWORD kKeptAttributes = kHiddenAttributes | FILE_ATTRIBUTE_ARCHIVE;

}  // namespace diz::win32

#endif
