// The line format of FILES.BBS: the entry and continuation lines the
// importer writes, and the two ways it reads lines back. The lookup takes
// any line that does not begin with a blank as naming its first word; the
// clean-up tests only lines that begin with a character of EntryStartSet,
// and drops the blank-led lines after a removed entry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/text.h"

namespace diz {

constexpr std::size_t kNameColumns = 13;         // the name and its blanks
constexpr std::size_t kContinuationIndent = 34;  // blanks before a further line
constexpr std::size_t kMaxListingLine = 255;     // what a reading looks at

// The listing as a file of the area, and the clean-up's copy of it.
// FILES.BBS may be a link only when it belongs to the running user or
// root; then the file it leads to is the listing. Any other link counts as
// a listing that cannot be opened (every open of it is LinkRule::kTrusted).
constexpr const char* kListingName = "FILES.BBS";
constexpr const char* kNewListingName = "FILES.NEW";

// The first characters of the lines that the clean-up treats as entries.
const CharSet& EntryStartSet();

// The name padded to 13 columns, then the description line. A name of 13
// characters or more is followed by one blank, so the description never
// runs into it.
std::string FormatEntryLine(std::string_view name, std::string_view description);
// 34 blanks, then the description line; with a mark, 32 blanks, the mark
// and a blank, so that the text still begins in column 35.
std::string FormatContinuationLine(std::string_view description, char mark = 0);

// The first word of the line (blanks and tabs before it skipped, ended by a
// blank only), upper-cased. Host names may be long, so the word is kept up
// to the whole 255 characters a reading looks at.
std::string EntryName(std::string_view line);
// EntryName(line) == name, without building the word. `name` must already
// be upper case, as the directory search reports it.
// WARNING: the lookup calls this for every line of the listing once per
// file of the area; keep it free of allocations.
bool EntryNameEquals(std::string_view line, std::string_view name);

bool IsLookupLine(std::string_view line);        // not empty, no blank first
bool IsEntryLine(std::string_view line);         // first character in EntryStartSet
bool IsContinuationLine(std::string_view line);  // not empty, a blank first

// Whether an entry line holds nothing but its name and, after the name and
// its blanks, exactly the fallback text (trailing blanks as they are; an
// empty fallback: the name alone, with or without blanks). The whole line
// is looked at, and the name must be one a reading finds whole.
bool IsFallbackEntry(std::string_view line, std::string_view fallback);

// Whether a name can stand as the first word of a listing line: one with a
// blank, a tab or another character below 0x21 could never be found again,
// nor one whose host name the code page cannot hold (the search shows it
// with kUnmappedNameChar), which names no file.
bool IsListableName(std::string_view name);

}  // namespace diz
