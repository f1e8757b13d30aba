#include "importer/listing.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/dos_search.h"

namespace diz {
namespace {

TEST(ListingFormat, EntryLines) {
  struct Case {
    std::string name, description, line;
  } cases[] = {
      {"A.ZIP", "Great tool", "A.ZIP        Great tool"},
      {"FILENAME.ZIP", "Twelve", "FILENAME.ZIP Twelve"},    // exactly one blank
      {"A.ZIP", "", "A.ZIP        "},                      // padding kept
      {"THIRTEEN.ZIP1", "Long", "THIRTEEN.ZIP1 Long"},      // 13: one blank
      {"A-VERY-LONG-HOST-NAME.ZIP", "", "A-VERY-LONG-HOST-NAME.ZIP "},
      {"X", " lead", "X             lead"},                 // description unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(FormatEntryLine(c.name, c.description), c.line) << c.name;

  const std::string name(250, 'N');
  EXPECT_EQ(FormatEntryLine(name, std::string(79, 'd')), name + " " + std::string(79, 'd'));
}

TEST(ListingFormat, ContinuationLines) {
  EXPECT_EQ(FormatContinuationLine("more"), std::string(34, ' ') + "more");
  EXPECT_EQ(FormatContinuationLine(""), std::string(34, ' '));
}

TEST(ListingFormat, EntryNames) {
  struct Case {
    std::string line, name;
  } cases[] = {
      {"game.zip A game", "GAME.ZIP"},
      {"GAME.ZIP", "GAME.ZIP"},
      {"\tGAME.ZIP  x", "GAME.ZIP"},
      {"  \t GAME.ZIP x", "GAME.ZIP"},
      {"TOOL.ARJ\tA tool", "TOOL.ARJ\tA"},  // a tab does not end the word
      {"", ""},
      {" \t  ", ""},
      {"\x84rger.zip x", "\x8E" "RGER.ZIP"},  // national upper case
      {"b\xC3\xA4r.zip x", "B\xC3\xA4R.ZIP"},  // UTF-8: the ASCII letters only
      {"\xE2\x82\xACuro.zip", "\xE2\x82\xACURO.ZIP"},
      {"\xC3(\x84.zip", "\xC3(\x8E.ZIP"},     // no UTF-8: the code page
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EntryName(c.line), c.name) << c.line;
    EXPECT_TRUE(EntryNameEquals(c.line, c.name)) << c.line;
    EXPECT_FALSE(EntryNameEquals(c.line, c.name + "X")) << c.line;
  }
}

TEST(ListingFormat, AUtf8NameIsNotMatchedByItsCodePageUpperCase) {
  // The code page would upper-case the UTF-8 a-umlaut's second byte.
  EXPECT_FALSE(EntryNameEquals("b\xC3\xA4r.zip x", "B\xC3\xA5R.ZIP"));
  EXPECT_FALSE(EntryNameEquals("\xE2\x82\xACuro.zip", "\xE2" "E\xACURO.ZIP"));
}

TEST(ListingFormat, LongNamesAreNotCut) {
  const std::string name(200, 'L');
  EXPECT_EQ(EntryName(name + " description"), name);
  EXPECT_TRUE(EntryNameEquals(name + " description", name));
  EXPECT_FALSE(EntryNameEquals(name + " description", name.substr(0, 80)));
  // Only the first 255 characters of a line are looked at.
  EXPECT_EQ(EntryName(std::string(300, 'W')), std::string(255, 'W'));
}

TEST(ListingFormat, ReadingsByFirstCharacter) {
  const std::string in_set = "!\"#$%&',.0123456789:;<=>@ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  ASSERT_EQ(in_set.size(), 51u);
  for (int code = 0; code < 256; ++code) {
    const std::string line = std::string(1, static_cast<char>(code)) + "X.ZIP";
    const bool entry = in_set.find(static_cast<char>(code)) != std::string::npos;
    EXPECT_EQ(IsEntryLine(line), entry) << code;
    EXPECT_EQ(IsLookupLine(line), code != ' ') << code;
    EXPECT_EQ(IsContinuationLine(line), code == ' ') << code;
  }
  for (auto reading : {IsEntryLine, IsLookupLine, IsContinuationLine}) EXPECT_FALSE(reading(""));
}

TEST(ListingFormat, FallbackEntries) {
  const std::string soon = "Soon to be described";
  struct Case {
    std::string line, fallback;
    bool fallback_entry;
  } cases[] = {
      {"A.ZIP        Soon to be described", soon, true},
      {"A.ZIP Soon to be described", soon, true},             // any number of blanks
      {"Game.zip     Soon to be described", soon, true},      // the name as written
      {"A.ZIP        Soon to be described, more", soon, false},
      {"A.ZIP        Soon to be described ", soon, false},    // a trailing blank more
      {"A.ZIP        Soon  ", "Soon  ", true},                // trailing blanks of the key
      {"A.ZIP        Soon", "Soon  ", false},
      {"A.ZIP        soon to be described", soon, false},     // case counts
      {"A.ZIP\tSoon to be described", soon, false},           // the tab is the name's
      {"A.ZIP        \tSoon", "\tSoon", true},
      {"Soon to be described", soon, false},                  // no name before it
      {"A.ZIP", soon, false},
      {"A.ZIP", "", true},                                     // the key alone: the name only
      {"A.ZIP        ", "", true},
      {"A.ZIP        x", "", false},
      {"a.zip        Soon to be described", soon, false},     // no entry line
      {"-A.ZIP       Soon to be described", soon, false},
      {"\tA.ZIP       Soon to be described", soon, false},
      {" A.ZIP       Soon to be described", soon, false},
      {"", "", false},
      {std::string(200, 'L') + " " + soon, soon, true},       // a long name, read whole
      {std::string(255, 'L') + " " + soon, soon, true},
      {std::string(256, 'L') + " " + soon, soon, false},      // a reading would cut it
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsFallbackEntry(c.line, c.fallback), c.fallback_entry) << "[" << c.line << "] [" << c.fallback << "]";
}

TEST(ListingFormat, ListableNames) {
  for (const char* name : {"A.ZIP", "~$#!.ZIP", "\xE9T\xC9.ZIP", "x"}) EXPECT_TRUE(IsListableName(name)) << name;
  for (const char* name : {"MY GAME.ZIP", "TAB\t.ZIP", "LF\n.ZIP", "\x1B[31m.ZIP", " LEAD"})
    EXPECT_FALSE(IsListableName(name)) << name;
  EXPECT_FALSE(IsListableName(std::string("NUL\0.ZIP", 8)));
  // On Windows a '?' stands for a character of the host name that the
  // code page cannot hold: no file has that name.
  EXPECT_EQ(IsListableName("EURO?.ZIP"), kHostFamily != HostFamily::kWindows);
}

}  // namespace
}  // namespace diz
