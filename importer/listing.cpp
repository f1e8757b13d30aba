#include "importer/listing.h"

#include <algorithm>

#include "dos/dos_search.h"

namespace diz {

namespace {

constexpr char kBlank = ' ';

CharSet BuildEntryStartSet() {
  CharSet set = MakeCharRange(0x21, 0x27);
  set |= MakeCharSet(",.");
  set |= MakeCharRange(0x30, 0x3E);
  set |= MakeCharRange(0x40, 0x5A);
  return set;
}

// The first word of what a reading looks at.
std::string_view FirstWord(std::string_view line) {
  return WordView(line.substr(0, std::min(line.size(), kMaxListingLine)), 1);
}

}  // namespace

const CharSet& EntryStartSet() {
  static const CharSet set = BuildEntryStartSet();
  return set;
}

std::string FormatEntryLine(std::string_view name, std::string_view description) {
  std::string line(name);
  line.append(line.size() < kNameColumns ? kNameColumns - line.size() : 1, kBlank);
  line.append(description);
  return line;
}

std::string FormatContinuationLine(std::string_view description, char mark) {
  std::string line(kContinuationIndent, kBlank);
  // The text stays in its column, and the line still begins with a blank:
  // the readers that want a mark before it find one, the others see the
  // line as before.
  if (mark != 0) line[kContinuationIndent - 2] = mark;
  line.append(description);
  return line;
}

std::string EntryName(std::string_view line) { return UpperName(FirstWord(line)); }

bool EntryNameEquals(std::string_view line, std::string_view name) {
  std::string_view word = FirstWord(line);
  if (word.size() != name.size()) return false;
  // ASCII compares at once; the first byte above it decides how the whole
  // word is cased.
  bool utf8 = false, decided = false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (!decided && static_cast<unsigned char>(c) >= 0x80) {
      utf8 = IsMultiByteUtf8(word);
      decided = true;
    }
    if (UpperNameChar(c, utf8) != name[i]) return false;
  }
  return true;
}

bool IsLookupLine(std::string_view line) { return !line.empty() && line[0] != kBlank; }

bool IsEntryLine(std::string_view line) { return !line.empty() && InSet(EntryStartSet(), line[0]); }

bool IsContinuationLine(std::string_view line) { return !line.empty() && line[0] == kBlank; }

bool IsFallbackEntry(std::string_view line, std::string_view fallback) {
  // An entry line begins with its name: no blank or tab comes first.
  if (!IsEntryLine(line)) return false;
  const std::size_t name_end = std::min(line.find(kBlank), line.size());
  if (name_end > kMaxListingLine) return false;
  const std::size_t text = std::min(line.find_first_not_of(kBlank, name_end), line.size());
  return line.substr(text) == fallback;
}

bool IsListableName(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x21 || c == kUnmappedNameChar;
  });
}

}  // namespace diz
