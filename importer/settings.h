// The importer's settings and KESTO.CFG, the file they are read from.
//
// Each line's first word is its key, in any case; "%" begins a comment.
//   EXCLUDE name        a file the import pass never lists (up to 100)
//   MISSINGTXT text     the description of a file that has none
//   CLEANUP             also remove the entries of files that are gone
//   REPLACEHIGH c       put c in place of the codes 128..255 of descriptions
//   CONTMARK c          begin continuation lines with the mark c (! to ~)
//   REDESCRIBE          give listed files their description once it can be
//                       read (entries that hold only the MISSINGTXT text)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace diz {

constexpr const char* kConfigName = "KESTO.CFG";
constexpr std::size_t kMaxExcludes = 100;
constexpr std::size_t kMaxConfigKey = 30;
constexpr std::size_t kMaxExcludeName = 255;  // host names are not cut to 8.3
constexpr std::size_t kMaxMissingText = 79;
constexpr const char* kDefaultMissingText = "Soon to be described";

struct ImporterSettings {
  std::string HomeDir;   // the program's directory, ending in a separator
  std::string AreaPath;  // the area directory as typed, ending in a separator
  std::array<std::string, kMaxExcludes> ExcludeList;
  std::uint8_t ExcludeCount = 0;
  std::string MissingText = kDefaultMissingText;
  std::string ReplaceHigh;  // "" or one character
  bool CleanupWanted = false;
  bool RedescribeWanted = false;
  char ContMark = 0;  // the mark of continuation lines, or 0 for none
};

// The key of a configuration line: its first word, upper-cased, at most
// 30 characters.
std::string ConfigKey(std::string_view line);

// Applies one line of KESTO.CFG; comments, empty lines and unknown keys
// change nothing.
void ApplyConfigLine(std::string_view line, ImporterSettings* settings);

// Where an installed kesto keeps KESTO.CFG when its own directory has none:
// PREFIX/etc/diztools/ for a program in PREFIX/bin/, /etc/diztools/ for
// one in /usr/bin/. Empty for a program anywhere else.
std::string InstalledConfigDir(std::string_view home_dir);

// Reads HomeDir + KESTO.CFG into settings, or, when there is no such file,
// the one in InstalledConfigDir(HomeDir). False when neither can be opened
// (IoStatus is taken); a read error stops the program.
bool ReadConfiguration(ImporterSettings* settings);

}  // namespace diz
