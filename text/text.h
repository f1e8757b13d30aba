// Text and path helpers on short strings (at most 255 bytes), and the
// national case table. Every routine but LoadCaseTables is pure: it takes
// its text by value and returns a new one.
#pragma once

#include <array>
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
std::string KeepFirst(std::string_view s, std::size_t max = kMaxText);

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
extern const PathSyntax kWindowsPaths;
extern const PathSyntax& kHostPaths;

std::string ReplaceCharsInSet(std::string_view s, const CharSet& chars, char new_char);
std::string RemoveCharsInSet(std::string_view s, const CharSet& chars);
std::string StripLeadingBlanks(std::string_view s);
std::string RepeatChar(char ch, std::uint8_t count);
std::string WordAt(std::string_view s, std::uint8_t n);
// The n-th word as WordAt finds it, whole (not cut to 80): a host name may
// be longer.
std::string_view WordView(std::string_view s, std::uint8_t n);
std::string RemoveWordAt(std::string_view s, std::uint8_t n);
std::string NormalizeDirectory(std::string_view s, const PathSyntax& syntax = kHostPaths);
// Appends the host separator ('/' here, '\' on DOS) unless s is empty, ends
// in a delimiter, or is already 255 characters long.
std::string EnsureTrailingBackslash(std::string_view s, const PathSyntax& syntax = kHostPaths);
std::string DirectoryPart(std::string_view s, const PathSyntax& syntax = kHostPaths);

// The directory of a path up to and including its last delimiter (empty
// when it has none), and the name behind it: how the programs split a path
// they build or are given, whatever it ends in.
std::string_view DirectoryOf(std::string_view path, const PathSyntax& syntax = kHostPaths);
std::string_view NameOf(std::string_view path, const PathSyntax& syntax = kHostPaths);

// The path with "./" (".\" on DOS) in front when it begins with '-', so
// that no program it is handed to reads it as an option.
std::string NotAnOption(std::string_view path, const PathSyntax& syntax = kHostPaths);

// National case mapping for code page 865's letter pairs.
char UpperChar(char ch);
char LowerChar(char ch);
std::string UpperString(std::string_view s);

// Host names may be UTF-8, whose bytes the code-page table would turn into
// other characters. A name that is valid UTF-8 and holds a multi-byte
// character is cased in its ASCII letters only; any other name by the
// code-page table, as DOS does. Every name that is reported or compared
// (host names, EXCLUDE values, the first word of a listing line, archive
// members) is cased through these.
bool IsMultiByteUtf8(std::string_view s);
std::string UpperName(std::string_view name);
std::string LowerName(std::string_view name);
// The upper case of one character of a name; utf8 is IsMultiByteUtf8 of
// the whole name. For comparing without building the upper-cased name.
inline char UpperNameChar(char ch, bool utf8) {
  if (utf8 && static_cast<unsigned char>(ch) >= 0x80) return ch;
  return UpperChar(ch);
}

// Fills the program's upper-case table. The host has no DOS country
// service, so the defaults are kept, as on DOS 2.
void LoadCaseTables();

// The 38 entries for the codes 128..165.
constexpr std::size_t kCaseTableSize = 38;
using CaseTable = std::array<std::uint8_t, kCaseTableSize>;
constexpr CaseTable kDefaultUpperTable = {
    0x80, 0x9A, 0x45, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49,
    0x49, 0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99,
    0x9A, 0x9D, 0x9C, 0x9D, 0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5};
constexpr CaseTable kLowerTable = {
    0x87, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C,
    0x8D, 0x84, 0x86, 0x82, 0x91, 0x91, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x94,
    0x81, 0x9B, 0x9C, 0x9B, 0x9E, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA4};
extern CaseTable UpperTable;

}  // namespace diz
