// Text and path helpers on short strings (at most 255 bytes), and the
// national case table. Every routine but LoadCaseTables is pure: it takes
// its text by value and returns a new one.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace diz {

constexpr std::size_t kMaxText = 255;   // longest short string
constexpr std::size_t kMaxWord = 80;    // longest result of WordAt
constexpr std::size_t kMaxRepeat = 132; // longest result of RepeatChar

using CharSet = std::bitset<256>;

// The set of the given bytes.
CharSet MakeCharSet(std::string_view members);
// The set of the codes first..last.
CharSet MakeCharRange(unsigned first, unsigned last);
inline bool InSet(const CharSet& set, char c) { return set[static_cast<unsigned char>(c)]; }

// The first `max` characters of s (the short-string store rule).
std::string Cut(std::string_view s, std::size_t max = kMaxText);

// How a host writes paths. DOS delimits names with NUL, ':' and '\' and
// cannot have blanks in a path; POSIX has only NUL and '/' and keeps blanks.
struct PathSyntax {
  CharSet delimiters;
  char separator;
  bool has_drives;    // "C:" and "C:\" are drive forms
  bool strip_blanks;  // blanks are removed from directory names
};
extern const PathSyntax kDosPaths;
extern const PathSyntax kPosixPaths;
extern const PathSyntax& kHostPaths;

std::string ReplaceCharsInSet(std::string_view s, const CharSet& chars, char new_char);
std::string RemoveCharsInSet(std::string_view s, const CharSet& chars);
std::string StripLeadingBlanks(std::string_view s);
std::string RepeatChar(char ch, std::uint8_t count);
std::string PadToWidth(std::string_view s, std::uint8_t width);
std::string WordAt(std::string_view s, std::uint8_t n);
std::string RemoveWordAt(std::string_view s, std::uint8_t n);
std::string NormalizeDirectory(std::string_view s, const PathSyntax& syntax = kHostPaths);
// Appends the host separator ('/' here, '\' on DOS) unless s is empty, ends
// in a delimiter, or is already 255 characters long.
std::string EnsureTrailingBackslash(std::string_view s, const PathSyntax& syntax = kHostPaths);
std::string DirectoryPart(std::string_view s, const PathSyntax& syntax = kHostPaths);

// National case mapping for code page 865's letter pairs.
char UpperChar(char ch);
char LowerChar(char ch);
std::string UpperString(std::string_view s);

// Fills the program's upper-case table. The host has no DOS country
// service, so the defaults are kept, as on DOS 2.
void LoadCaseTables();

// The 38 entries for the codes 128..165.
constexpr std::size_t kCaseTableSize = 38;
extern const std::uint8_t kDefaultUpperTable[kCaseTableSize];
extern const std::uint8_t kLowerTable[kCaseTableSize];
extern std::uint8_t UpperTable[kCaseTableSize];

}  // namespace diz
