// Windows host files only: text between the OEM code page, which the
// programs see, and UTF-16, which Windows takes.
#pragma once

#if defined(_WIN32)

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace diz::win32 {

// OEM bytes to UTF-16; every byte of an OEM code page maps.
inline std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// UTF-16 to OEM bytes: a character the code page cannot hold becomes '?',
// and *lossy tells that it happened.
inline std::string Oem(const wchar_t* text, std::size_t size, bool* lossy = nullptr) {
  if (lossy != nullptr) *lossy = false;
  if (size == 0) return std::string();
  BOOL used_default = FALSE;
  int n = ::WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text, static_cast<int>(size), nullptr, 0,
                                "?", &used_default);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text, static_cast<int>(size), out.data(), n, "?",
                        &used_default);
  if (lossy != nullptr) *lossy = used_default != FALSE;
  return out;
}

inline std::string Oem(const std::wstring& text) { return Oem(text.data(), text.size()); }

// An environment block for a program to start: "NAME=VALUE" entries, each
// ended by NUL, then NUL.
inline std::wstring EnvironmentBlock(const std::vector<std::string>& environment) {
  std::wstring block;
  for (const std::string& entry : environment) {
    block += Wide(entry);
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

}  // namespace diz::win32

#endif
