#include "text/text.h"

#include <algorithm>
#include <cstring>


namespace diz {

namespace {

constexpr char kBlank = ' ';
constexpr char kTab = '\t';

CharSet DelimitersOf(std::string_view chars) {
  CharSet set = MakeCharSet(chars);
  set.set(0);
  return set;
}

// The word scan shared by WordAt and RemoveWordAt: the start and length of
// the n-th word. Blanks and tabs before a word are skipped; only a blank or
// the end of the text ends it.
struct WordSpan {
  std::size_t start;
  std::size_t length;
};

WordSpan FindWord(std::string_view s, std::uint8_t n) {
  std::size_t start = 0;
  std::size_t stop = 0;
  for (unsigned pass = 0; pass < n; ++pass) {
    while (start < s.size() && (s[start] == kBlank || s[start] == kTab)) ++start;
    stop = start;
    while (stop < s.size() && s[stop] != kBlank) ++stop;
    if (pass + 1 < n) start = stop;
  }
  return n == 0 ? WordSpan{0, 0} : WordSpan{start, stop - start};
}

// A delimiter that separates folders: the host's separator, and on
// Windows a '/' as well; not a drive's ':' nor a NUL.
bool IsSeparator(char c, const PathSyntax& syntax) {
  return c != '\0' && c != ':' && InSet(syntax.delimiters, c);
}

}  // namespace

const PathSyntax kDosPaths{DelimitersOf(":\\"), '\\', true, true};
const PathSyntax kPosixPaths{DelimitersOf("/"), '/', false, false};
// Windows keeps the DOS delimiters, takes a '/' typed by the user as a
// separator too, and its paths may hold blanks.
const PathSyntax kWindowsPaths{DelimitersOf(":\\/"), '\\', true, false};
// The host's paths: the DOS syntax on Windows, '/' elsewhere.
#if defined(_WIN32)
const PathSyntax& kHostPaths = kWindowsPaths;
#else
const PathSyntax& kHostPaths = kPosixPaths;
#endif

CharSet MakeCharSet(std::string_view members) {
  CharSet set;
  for (char c : members) set.set(static_cast<unsigned char>(c));
  return set;
}

CharSet MakeCharRange(unsigned first, unsigned last) {
  CharSet set;
  for (unsigned c = first; c <= last && c < 256; ++c) set.set(c);
  return set;
}

std::string KeepFirst(std::string_view s, std::size_t max) {
  return std::string(s.substr(0, std::min(s.size(), max)));
}

std::string ReplaceCharsInSet(std::string_view s, const CharSet& chars, char new_char) {
  std::string out = KeepFirst(s);
  for (char& c : out)
    if (InSet(chars, c)) c = new_char;
  return out;
}

std::string RemoveCharsInSet(std::string_view s, const CharSet& chars) {
  std::string out;
  for (char c : s.substr(0, std::min(s.size(), kMaxText)))
    if (!InSet(chars, c)) out.push_back(c);
  return out;
}

std::string StripLeadingBlanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == kBlank) ++i;
  return KeepFirst(s.substr(i));
}

std::string RepeatChar(char ch, std::uint8_t count) {
  return std::string(std::min<std::size_t>(count, kMaxRepeat), ch);
}

std::string_view WordView(std::string_view s, std::uint8_t n) {
  WordSpan w = FindWord(s, n);
  return s.substr(w.start, w.length);
}

std::string WordAt(std::string_view s, std::uint8_t n) {
  std::string_view word = WordView(s, n);
  return KeepFirst(word.substr(0, std::min(word.size(), kMaxWord)));
}

std::string RemoveWordAt(std::string_view s, std::uint8_t n) {
  std::string out = KeepFirst(s);
  WordSpan w = FindWord(out, n);
  if (w.length > 0) out.erase(w.start, w.length);
  return out;
}

std::string NormalizeDirectory(std::string_view s, const PathSyntax& syntax) {
  std::string out = syntax.strip_blanks ? RemoveCharsInSet(s, MakeCharSet(" ")) : KeepFirst(s);
  if (out.empty()) return out;
  char last = out.back();
  if (IsSeparator(last, syntax) || (syntax.has_drives && last == ':')) return out;
  if (out.size() < kMaxText) out.push_back(syntax.separator);
  return out;
}

std::string EnsureTrailingBackslash(std::string_view s, const PathSyntax& syntax) {
  std::string out = KeepFirst(s);
  if (out.empty() || InSet(syntax.delimiters, out.back()) || out.size() >= kMaxText) return out;
  out.push_back(syntax.separator);
  return out;
}

std::string DirectoryPart(std::string_view s, const PathSyntax& syntax) {
  std::string text = KeepFirst(s);
  std::size_t i = text.size();
  while (i > 0 && !InSet(syntax.delimiters, text[i - 1])) --i;
  if (i == 0) return std::string();                 // no delimiter
  if (i == 1) return text.substr(0, 1);             // "\*.*" gives "\"
  if (IsSeparator(text[i - 1], syntax)) {
    if (syntax.has_drives && text[i - 2] == ':') return text.substr(0, i);  // drive root
    return text.substr(0, i - 1);
  }
  return text.substr(0, i);                         // "C:" or a NUL
}

std::string_view DirectoryOf(std::string_view path, const PathSyntax& syntax) {
  for (std::size_t i = path.size(); i > 0; --i)
    if (path[i - 1] != '\0' && InSet(syntax.delimiters, path[i - 1])) return path.substr(0, i);
  return std::string_view();
}

std::string_view NameOf(std::string_view path, const PathSyntax& syntax) {
  return path.substr(DirectoryOf(path, syntax).size());
}

std::string NotAnOption(std::string_view path, const PathSyntax& syntax) {
  std::string out;
  if (!path.empty() && path[0] == '-') out = {'.', syntax.separator};
  return out.append(path);
}

// Filled with the defaults before the program's first statement, so that
// upper-casing works also before LoadCaseTables.
CaseTable UpperTable = kDefaultUpperTable;

char UpperChar(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  if (c >= 128 && c <= 165) return static_cast<char>(UpperTable[c - 128]);
  return ch;
}

char LowerChar(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
  if (c >= 128 && c <= 165) return static_cast<char>(kLowerTable[c - 128]);
  return ch;
}

std::string UpperString(std::string_view s) {
  std::string out = KeepFirst(s);
  for (char& c : out) c = UpperChar(c);
  return out;
}

bool IsMultiByteUtf8(std::string_view s) {
  bool multi = false;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The length of the sequence, and the range its second byte must lie
    // in: no overlong forms, no surrogates, nothing beyond U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (s.size() - i < length) return false;
    const unsigned char second = static_cast<unsigned char>(s[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    multi = true;
    i += length;
  }
  return multi;
}

std::string UpperName(std::string_view name) {
  std::string out = KeepFirst(name);
  // Plain ASCII, what names mostly are, has only its small letters to
  // change, whatever the rest of a longer name holds.
  bool ascii = true;
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      ascii = false;
      break;
    }
    if (u >= 'a' && u <= 'z') c = static_cast<char>(u - 32);
  }
  if (ascii) return out;
  const bool utf8 = IsMultiByteUtf8(name);
  out = KeepFirst(name);
  for (char& c : out) c = UpperNameChar(c, utf8);
  return out;
}

std::string LowerName(std::string_view name) {
  const bool utf8 = IsMultiByteUtf8(name);
  std::string out = KeepFirst(name);
  for (char& c : out)
    if (!utf8 || static_cast<unsigned char>(c) < 0x80) c = LowerChar(c);
  return out;
}

void LoadCaseTables() {
  UpperTable = kDefaultUpperTable;
}

}  // namespace diz
