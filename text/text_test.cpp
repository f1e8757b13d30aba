/*
 * Checks the text, path and case helpers against tables of inputs and expected results. The path
 * cases name their syntax, so DOS, POSIX and Windows forms are tested alike on whatever host runs
 * them; the few calls without one use texts that no syntax changes. The case tests call
 * LoadCaseTables first, because upper-casing works from a table the whole program shares.
 */
#include "text/text.h"

#include <gtest/gtest.h>

namespace diz {
namespace {

// Words count from 1; number 0 and a number past the last word both give an empty result. A tab is
// skipped in front of a word but kept inside it, so word 1 of "\tA\tB C" is "A\tB". The last row
// holds the cut at 80 characters.
TEST(WordAt, SkipsBlanksAndTabsButOnlyABlankEndsAWord) {
  struct Case {
    std::string text;
    int n;
    std::string word;
  } cases[] = {
      {"  KEY  VALUE", 1, "KEY"},
      {"  KEY  VALUE", 2, "VALUE"},
      {"  KEY  VALUE", 0, ""},
      {"  KEY  VALUE", 3, ""},
      {"\tA\tB C", 1, "A\tB"},
      {"\tA\tB C", 2, "C"},
      {"", 1, ""},
      {" \t ", 1, ""},
      {std::string(100, 'W'), 1, std::string(80, 'W')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WordAt(c.text, static_cast<std::uint8_t>(c.n)), c.word) << '"' << c.text << "\" " << c.n;
}

// Only the word's own characters go: taking word 2 from "A B C" leaves the blanks on both sides,
// hence two in "A  C". A number that matches no word returns the text unchanged, trailing blanks
// included.
TEST(RemoveWordAt, LeavesTheBlanksAroundTheWord) {
  EXPECT_EQ(RemoveWordAt("MISSINGTXT value", 1), " value");
  EXPECT_EQ(RemoveWordAt("A B C", 2), "A  C");
  EXPECT_EQ(RemoveWordAt("A B  ", 3), "A B  ");
  EXPECT_EQ(RemoveWordAt("A B", 0), "A B");
}

TEST(BlankRoutines, StripAndRepeat) {
  EXPECT_EQ(StripLeadingBlanks("    "), "");
  // A leading tab stops the stripping at once, unlike in WordAt, which skips tabs too.
  EXPECT_EQ(StripLeadingBlanks("\t x"), "\t x");
  EXPECT_EQ(StripLeadingBlanks("  x  "), "x  ");
  EXPECT_EQ(RepeatChar(' ', 34), std::string(34, ' '));
  EXPECT_EQ(RepeatChar('x', 200), std::string(132, 'x'));
  EXPECT_EQ(RepeatChar('x', 0), "");
}

TEST(CharSets, ReplaceAndRemove) {
  CharSet high = MakeCharRange(128, 255);
  EXPECT_EQ(ReplaceCharsInSet("a\x80z\xff", high, '?'), "a?z?");
  EXPECT_EQ(RemoveCharsInSet("C:\\MY DIR ", MakeCharSet(" ")), "C:\\MYDIR");
  EXPECT_EQ(KeepFirst(std::string(300, 'x')).size(), 255u);
}

struct PathCase {
  std::string in;
  std::string out;
};

TEST(PathHelpers, DosForms) {
  for (const PathCase& c : std::initializer_list<PathCase>{
           {"", ""}, {"C:", "C:"}, {"C:\\AREA1", "C:\\AREA1\\"}, {"C:\\AREA1\\", "C:\\AREA1\\"}})
    EXPECT_EQ(EnsureTrailingBackslash(c.in, kDosPaths), c.out) << c.in;
  // At 255 characters there is no room for a separator, so the text must come back whole rather
  // than lose its last character.
  EXPECT_EQ(EnsureTrailingBackslash(std::string(255, 'x'), kDosPaths), std::string(255, 'x'));

  // The delimiter in front of the name is dropped with it, except where that would change the
  // meaning: "C:\*.*" keeps the root's backslash, and "C:*.ZIP" keeps the colon of its drive.
  for (const PathCase& c : std::initializer_list<PathCase>{
           {"C:\\VOSKAR\\HOST\\AREA1\\*.ZIP", "C:\\VOSKAR\\HOST\\AREA1"},
           {"\\*.*", "\\"},
           {"*.ZIP", ""},
           {"", ""},
           {"AREA1\\*.ZIP", "AREA1"},
           {"C:\\AREA1\\", "C:\\AREA1"},
           {"C:\\*.*", "C:\\"},
           {"C:*.ZIP", "C:"}})
    EXPECT_EQ(DirectoryPart(c.in, kDosPaths), c.out) << c.in;

  for (const PathCase& c : std::initializer_list<PathCase>{
           {"C:\\AREA1", "C:\\AREA1\\"}, {"", ""}, {"C:", "C:"}, {"C:\\", "C:\\"},
           {"C:\\MY AREA", "C:\\MYAREA\\"}})
    EXPECT_EQ(NormalizeDirectory(c.in, kDosPaths), c.out) << c.in;
}

TEST(PathHelpers, PosixFormsKeepBlanksAndUseSlash) {
  // A colon is an ordinary character here, so "C:" is a plain name and gets its slash.
  for (const PathCase& c : std::initializer_list<PathCase>{
           {"", ""}, {"/srv/area1", "/srv/area1/"}, {"/srv/area1/", "/srv/area1/"}, {"C:", "C:/"}})
    EXPECT_EQ(EnsureTrailingBackslash(c.in, kPosixPaths), c.out) << c.in;

  for (const PathCase& c : std::initializer_list<PathCase>{
           {"/srv/bbs/area1/*.ZIP", "/srv/bbs/area1"},
           {"/*.*", "/"},
           {"*.zip", ""},
           {"area 1/*.*", "area 1"},
           {"C:\\AREA\\*.*", ""}})
    EXPECT_EQ(DirectoryPart(c.in, kPosixPaths), c.out) << c.in;

  for (const PathCase& c : std::initializer_list<PathCase>{
           {"/srv/area1", "/srv/area1/"}, {"", ""}, {"/", "/"}, {"my area", "my area/"}})
    EXPECT_EQ(NormalizeDirectory(c.in, kPosixPaths), c.out) << c.in;
}

// Windows: the DOS delimiters and '/' as typed, '\' appended, blanks kept.
TEST(PathHelpers, WindowsFormsTakeBothSeparatorsAndKeepBlanks) {
  // Either slash at the end counts as a delimiter and stops the appending; what is appended is a
  // backslash even when the rest uses '/', so "C:/bbs/area1" ends up mixed.
  for (const PathCase& c : std::initializer_list<PathCase>{
           {"C:\\MY AREA", "C:\\MY AREA\\"}, {"C:/bbs/area1", "C:/bbs/area1\\"}, {"D:/bbs/", "D:/bbs/"},
           {"C:", "C:"}, {"", ""}})
    EXPECT_EQ(EnsureTrailingBackslash(c.in, kWindowsPaths), c.out) << c.in;
  EXPECT_EQ(DirectoryOf("C:/bbs/area1/NEW.ZIP", kWindowsPaths), "C:/bbs/area1/");
  EXPECT_EQ(NormalizeDirectory("area/", kWindowsPaths), "area/");
  EXPECT_EQ(DirectoryPart("area/*.*", kWindowsPaths), "area");
  EXPECT_EQ(DirectoryPart("C:/*.*", kWindowsPaths), "C:/");
  EXPECT_EQ(DirectoryOf("C:\\AREA/sub\\NEW.ZIP", kWindowsPaths), "C:\\AREA/sub\\");
  EXPECT_EQ(NotAnOption("-rf.zip", kWindowsPaths), ".\\-rf.zip");
}

TEST(CaseMapping, DefaultTableFollowsTheNationalPairs) {
  LoadCaseTables();
  EXPECT_EQ(UpperString("abc.zip"), "ABC.ZIP");
  EXPECT_EQ(UpperString("\x91\x9b\x86"), "\x92\x9d\x8f");  // ae, o-slash, a-ring
  EXPECT_EQ(UpperString("\x82"), "E");                      // e-acute goes to plain E
  EXPECT_EQ(UpperString("\xa6\xff{~"), "\xa6\xff{~");       // beyond the table: unchanged
  // The two tables are not inverses: code 0x90 is entry 16 of kLowerTable, which gives 0x82, while
  // 0x82 is entry 2 of the upper table and gives plain 'E'.
  EXPECT_EQ(LowerChar('\x90'), '\x82');
  EXPECT_EQ(LowerChar('Q'), 'q');
  // Each pair of the code page, and the accented small letters that go to
  // a plain ASCII capital.
  EXPECT_EQ(UpperString("\x87\x81\x84\x86\x91\x94\x9b\xa4"), "\x80\x9a\x8e\x8f\x92\x99\x9d\xa5");
  EXPECT_EQ(UpperString("\x83\x85\xa0\x88\x89\x8a\x8b\x8c\x8d\xa1\x93\x95\xa2\x96\x97\xa3\x98"),
            "AAAEEEIIIIOOOUUUY");
  EXPECT_EQ(UpperString("\x80\x8e\x8f\x90\x92\x99\x9a\x9c\x9d\x9e\x9f\xa5"),
            "\x80\x8e\x8f\x90\x92\x99\x9a\x9c\x9d\x9e\x9f\xa5");  // capitals and signs stay
  // The tables end at code 165, so 166 is the first code that must pass through both ways. The
  // counter is unsigned because an 8-bit one could never reach 256.
  for (unsigned c = 166; c < 256; ++c) {
    EXPECT_EQ(static_cast<unsigned char>(UpperChar(static_cast<char>(c))), c);
    EXPECT_EQ(static_cast<unsigned char>(LowerChar(static_cast<char>(c))), c);
  }
}

TEST(NameCasing, Utf8NamesKeepTheirMultiByteCharacters) {
  LoadCaseTables();
  struct Case {
    // A name that is not valid UTF-8 falls back to the table for all its bytes: in "\xED\xA0\x80"
    // the upper case turns 0xA0 into 'A' and the lower case turns 0x80 into 0x87. Some expected
    // literals are split in two because a hex escape would otherwise take the following 'A' or 'E'
    // as one more digit.
    std::string name, upper, lower;
  } cases[] = {
      {"b\xC3\xA4r.zip", "B\xC3\xA4R.ZIP", "b\xC3\xA4r.zip"},            // a-umlaut, UTF-8
      {"\xE2\x82\xACuro.zip", "\xE2\x82\xACURO.ZIP", "\xE2\x82\xACuro.zip"},  // euro sign
      {"\xF0\x9F\x98\x80.Zip", "\xF0\x9F\x98\x80.ZIP", "\xF0\x9F\x98\x80.zip"},
      {"\xC4\x80\xC5\x9A.zip", "\xC4\x80\xC5\x9A.ZIP", "\xC4\x80\xC5\x9A.zip"},  // bytes the table maps
      {"b\x84r.zip", "B\x8eR.ZIP", "b\x84r.zip"},                    // code page 865
      {"B\x8eR.ZIP", "B\x8eR.ZIP", "b\x84r.zip"},
      {"\xC3(\x80.zip", "\xC3(\x80.ZIP", "\xC3(\x87.zip"},              // broken sequence: the table
      {"\xC0\xAF.zip", "\xC0\xAF.ZIP", "\xC0\xAF.zip"},                // overlong form
      {"\xED\xA0\x80.zip", "\xED" "A\x80.ZIP", "\xED\xA0\x87.zip"},     // surrogate
      {"\xE2\x82.zip", "\xE2" "E.ZIP", "\xE2\x82.zip"},                 // cut short
      {"game.zip", "GAME.ZIP", "game.zip"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpperName(c.name), c.upper) << c.name;
    EXPECT_EQ(LowerName(c.name), c.lower) << c.name;
    // The test for UTF-8 is made once on the whole name, before any character changes; casing
    // character by character must then agree with UpperName.
    const bool utf8 = IsMultiByteUtf8(c.name);
    std::string each = c.name;
    for (char& ch : each) ch = UpperNameChar(ch, utf8);
    EXPECT_EQ(each, c.upper) << c.name;
  }
  EXPECT_FALSE(IsMultiByteUtf8("plain.zip"));
  EXPECT_TRUE(IsMultiByteUtf8("\xC3\xA4"));
}

TEST(PathSplit, DirectoryAndName) {
  struct Case {
    const char* path;
    const PathSyntax& syntax;
    const char* dir;
  } cases[] = {
      {"/a/b/C.ZIP", kPosixPaths, "/a/b/"}, {"C.ZIP", kPosixPaths, ""},     {"/C.ZIP", kPosixPaths, "/"},
      {"a\\b.zip", kPosixPaths, ""},        {"C:\\AREA\\X.ZIP", kDosPaths, "C:\\AREA\\"},
      {"C:X.ZIP", kDosPaths, "C:"},         {"dir/", kPosixPaths, "dir/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryOf(c.path, c.syntax), c.dir) << c.path;
    // The two parts joined must give the path back, so no character is lost or doubled at the
    // split, even for "dir/", whose name part is empty.
    EXPECT_EQ(std::string(DirectoryOf(c.path, c.syntax)) + std::string(NameOf(c.path, c.syntax)), c.path);
  }
  EXPECT_EQ(NotAnOption("-rf.zip", kPosixPaths), "./-rf.zip");
  EXPECT_EQ(NotAnOption("a-b.zip"), "a-b.zip");
  EXPECT_EQ(NotAnOption(""), "");
}

}  // namespace
}  // namespace diz
