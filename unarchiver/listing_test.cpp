// The parsers of the back-end programs' listings, on text as they print it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "unarchiver/sevenzip_reader.h"
#include "unarchiver/unar_reader.h"
#include "unarchiver/unzip_reader.h"

namespace diz::unarc {
namespace {

// What a row expects of one entry. The index and the folder flag are not in it; tests further down
// check those by themselves.
struct Want {
  std::string name;
  bool regular;
  std::uint64_t size;
};

using Parser = std::function<bool(std::string_view, std::vector<Entry>*)>;

// ParseLsarListing also takes the format the archive must have. Fixing it to ARJ gives the
// two-argument shape of Parser, so lsar can share tables with the other programs.
bool ParseLsarArj(std::string_view text, std::vector<Entry>* entries) {
  return ParseLsarListing(text, Format::kArj, entries);
}

// The counts are asserted first because the loop indexes got by the positions in want. A failed
// ASSERT ends only this helper, and the calling test goes on with its next row. Each entry must
// also come with a known size.
void ExpectEntries(const std::vector<Want>& want, const std::vector<Entry>& got) {
  ASSERT_EQ(want.size(), got.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(want[i].name, got[i].name);
    EXPECT_EQ(want[i].regular, got[i].regular) << want[i].name;
    EXPECT_EQ(want[i].size, got[i].size) << want[i].name;
    EXPECT_TRUE(got[i].size_known);
  }
}

const char* const kLsarText = R"({"lsarFormatName": "ARJ", "lsarContents": [
    {"XADFileName": "FILE_ID.DIZ", "XADIndex": 0, "XADFileSize": 18},
    {"XADFileName": "caf\u00e9/x", "XADIndex": 1, "XADFileSize": 2, "XADIsDirectory": true},
    {"XADFileName": "l", "XADIndex": 2, "XADFileSize": 3, "XADPosixPermissions": 41471}]})";

// Each back end's listing as the program prints it: files, links and
// folders, names with blanks and other separators.
TEST(ListingTest, EachParserReadsItsProgramsListing) {
  // Some rows hold traps. "Path = a b = c" must be split at the first " = " only, and its record
  // has no Folder line yet counts as a regular file. The hard link in the tar row has the mode of
  // a plain file, so only its target rules it out. The zipinfo heading speaks of 3 entries while
  // four lines follow, and all four are wanted.
  const struct {
    const char* label;
    Parser parse;
    std::string text;
    std::vector<Want> want;
  } rows[] = {
      {"7-Zip", ParseSevenZipListing,
       "Path = FILE_ID.DIZ\nFolder = -\nSize = 18\nAttributes =  -rw-r--r--\n\n"
       "Path = link.diz\nFolder = -\nSize = 11\nAttributes =  lrwxrwxrwx\n\n"
       "Path = SUB\nFolder = +\nSize = 0\nAttributes = D\n\n"
       "Path = a b = c\nSize = 5\nAttributes = A\n",
       {{"FILE_ID.DIZ", true, 18}, {"link.diz", false, 11}, {"SUB", false, 0}, {"a b = c", true, 5}}},
      // A tar's records: the mode in Mode, links by their targets.
      {"7-Zip, tar", ParseSevenZipListing,
       "Path = top\nFolder = +\nSize = 0\nMode = drwxr-xr-x\nSymbolic Link = \nHard Link = \n\n"
       "Path = top/FILE_ID.DIZ\nFolder = -\nSize = 7\nMode = -rw-r--r--\nSymbolic Link = \nHard Link = \n\n"
       "Path = top/hard.diz\nFolder = -\nSize = 0\nMode = -rw-r--r--\nSymbolic Link = \nHard Link = top/FILE_ID.DIZ\n\n"
       "Path = top/soft.diz\nFolder = -\nSize = 0\nMode = lrwxrwxrwx\nSymbolic Link = /etc/passwd\nHard Link = \n\n"
       "Path = fifo\nFolder = -\nSize = 0\nMode = prw-r--r--\n",
       {{"top", false, 0}, {"top/FILE_ID.DIZ", true, 7}, {"top/hard.diz", false, 0}, {"top/soft.diz", false, 0},
        {"fifo", false, 0}}},
      {"zipinfo", ParseZipinfoListing,
       "Archive:  t.zip\nZip file size: 4699 bytes, number of entries: 3\n"
       "-rw-r--r--  3.0 unx       18 tx       18 stor 26-Dec-22 12:17 FILE_ID.DIZ\n"
       "lrwxrwxrwx  3.0 unx       11 bx       11 stor 26-Dec-22 12:20 link.diz\n"
       "drwxr-xr-x  3.0 unx        0 bx        0 stor 26-Dec-22 12:20 sub/\n"
       "-rw-a--     2.0 fat     8893 tx     4200 defN 26-Dec-22 12:17 two  blanks.txt\n"
       "4 files, 8920 bytes uncompressed, 4227 bytes compressed:  52.6%\n",
       {{"FILE_ID.DIZ", true, 18}, {"link.diz", false, 11}, {"sub/", false, 0}, {"two  blanks.txt", true, 8893}}},
      {"lsar", ParseLsarArj, kLsarText,
       {{"FILE_ID.DIZ", true, 18}, {"caf\xc3\xa9/x", false, 2}, {"l", false, 3}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    std::vector<Entry> e;
    // A refused listing ends the whole test here, so later rows do not run. The trace above names
    // the row, also for failures reported from inside ExpectEntries.
    ASSERT_TRUE(row.parse(row.text, &e));
    ExpectEntries(row.want, e);
  }
}

// The folders 7-Zip lists count for the choice in the root's one folder:
// by Folder, the DOS attribute D, or a mode that starts with d.
TEST(ListingTest, SevenZipTellsFolders) {
  // Each of the first three records shows one of the signs alone, and none of the four states a
  // Size, which must not make the parser refuse them. The last has both Folder and Mode, and both
  // say it is no folder.
  std::vector<Entry> e;
  ASSERT_TRUE(ParseSevenZipListing("Path = a\nFolder = +\n\nPath = b\nAttributes = D_ drwxr-xr-x\n\n"
                                   "Path = c\nMode = drwxr-xr-x\n\nPath = d\nFolder = -\nMode = -rw-r--r--\n",
                                   &e));
  ASSERT_EQ(4u, e.size());
  EXPECT_TRUE(e[0].folder && e[1].folder && e[2].folder);
  EXPECT_FALSE(e[3].folder);
}

// What is no listing of the program is refused as a whole.
TEST(ListingTest, TextThatIsNoListingIsRefused) {
  // The last row reuses the text that the ARJ parser accepts elsewhere, so only the format passed
  // in can be the reason for its refusal.
  const struct {
    const char* label;
    Parser parse;
    std::string text;
  } rows[] = {
      {"lsar, cut short", ParseLsarArj, R"({"lsarFormatName": "ARJ")"},
      {"lsar, more behind", ParseLsarArj, R"({"lsarFormatName": "ARJ", "lsarContents": []} [])"},
      {"lsar, contents no list", ParseLsarArj, R"({"lsarFormatName": "ARJ", "lsarContents": {}})"},
      {"lsar, no index", ParseLsarArj, R"({"lsarFormatName": "ARJ", "lsarContents": [{"XADFileName": "a"}]})"},
      {"lsar, no name", ParseLsarArj, R"({"lsarFormatName": "ARJ", "lsarContents": [{"XADIndex": 0}]})"},
      {"lsar, negative index", ParseLsarArj,
       R"({"lsarFormatName": "ARJ", "lsarContents": [{"XADFileName": "a", "XADIndex": -1}]})"},
      {"lsar, huge index", ParseLsarArj,
       R"({"lsarFormatName": "ARJ", "lsarContents": [{"XADFileName": "a", "XADIndex": 1e300}]})"},
      {"lsar, a list outside", ParseLsarArj, R"([{"lsarFormatName": "ARJ"}])"},
      // Another format's archive is not read under this name.
      {"lsar, another format", [](std::string_view text, std::vector<Entry>* entries) {
         return ParseLsarListing(text, Format::kZoo, entries);
       }, kLsarText},
  };
  for (const auto& row : rows) {
    std::vector<Entry> e;
    // EXPECT rather than ASSERT, so that one listing wrongly accepted does not hide the rows after
    // it. What a refused parse leaves in the vector is not checked.
    EXPECT_FALSE(row.parse(row.text, &e)) << row.label << ": " << row.text;
  }
}

// lsar extracts by its own number of the entry.
TEST(ListingTest, LsarKeepsTheIndexOfEachEntry) {
  std::vector<Entry> e;
  ASSERT_TRUE(ParseLsarArj(kLsarText, &e));
  ASSERT_EQ(3u, e.size());
  // The third entry is the symbolic link: entries that are not regular stay in the list and keep
  // their number too.
  EXPECT_EQ(2u, e[2].index);
}

TEST(ListingTest, UnzipLiteralPattern) {
  // Each wildcard is put in a bracket class of its own, which matches just that character: *
  // becomes [*], ? becomes [?] and an opening bracket becomes [[].
  EXPECT_EQ("a[*]b[?][[]c", UnzipLiteralPattern("a*b?[c"));
  EXPECT_EQ("", UnzipLiteralPattern("a\\b"));
}

// Sizes and modes come from the archive: out of range they mean nothing,
// and the entry stays.
TEST(ListingTest, LsarSizesAndModesOutOfRange) {
  // 2e111 is beyond 64 bits and -1 is below zero, so both sizes end up unknown. 33188 is octal
  // 100644, a plain file, but negated it is no mode; such modes leave the entry regular. An index
  // out of range, by contrast, refuses the whole listing.
  std::vector<Entry> e;
  ASSERT_TRUE(ParseLsarListing(R"({"lsarFormatName": "ARJ", "lsarContents": [
      {"XADFileName": "A", "XADIndex": 0, "XADFileSize": 2e111, "XADPosixPermissions": 1e300},
      {"XADFileName": "B", "XADIndex": 1, "XADFileSize": -1, "XADPosixPermissions": -33188}]})",
                               Format::kArj, &e));
  ASSERT_EQ(2u, e.size());
  EXPECT_FALSE(e[0].size_known);
  EXPECT_FALSE(e[1].size_known);
  EXPECT_TRUE(e[0].regular);
  EXPECT_TRUE(e[1].regular);
}

}  // namespace
}  // namespace diz::unarc
