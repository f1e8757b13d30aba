/*
 * Runs the choice of an archive entry over small made-up listings and compares the position
 * returned with the one expected. The kTopFolder rows go through both ChooseMember, which sees the
 * whole listing, and OnePassChoice, which sees it entry by entry, so the two must agree. The other
 * tests cover the splitting of stored names, the case table and the size check. No archive is
 * read.
 */
#include "unarchiver/member.h"

#include <gtest/gtest.h>

namespace diz::unarc {
namespace {

// The index is 0 in these helpers, so only the position in the vector tells entries apart.
Entry File(std::string name) { return {std::move(name), true, 1, true, 0}; }
// The folder field keeps its default of false, so this stands for a link or device: it is neither
// a member nor a folder at the root.
Entry Other(std::string name) { return {std::move(name), false, 1, true, 0}; }
// Setting the last field lets a folder without any files still count towards the number of folders
// at the root.
Entry Folder(std::string name) { return {std::move(name), false, 0, true, 0, true}; }

// The one-pass choice's pick after the listing, entry by entry.
std::optional<std::size_t> OnePassChosen(const std::vector<Entry>& entries, std::string_view wanted) {
  OnePassChoice choice(wanted);
  // Every entry is fed in, even once Settled() would be true, so later entries are shown to leave
  // a settled choice alone. What Next returns concerns only the keeping of data and is not needed
  // here.
  for (const Entry& e : entries) choice.Next(e);
  return choice.Chosen();
}

// These rows use the default kAnyFolder. With SUB/FILE_ID.DIZ at 0 and file_id.diz at 1 the answer
// is 1, because a root entry wins over an earlier one in a folder.
TEST(ChooseMemberTest, FollowsTheRootFirstRule) {
  struct Row {
    const char* what;
    std::vector<Entry> entries;
    // Counted from 0 in entries; {} means that nothing is chosen.
    std::optional<std::size_t> chosen;
  } rows[] = {
      {"exact", {File("A.TXT"), File("FILE_ID.DIZ")}, 1},
      {"other case", {File("file_id.diz")}, 0},
      {"first of two spellings", {File("File_Id.Diz"), File("FILE_ID.DIZ")}, 0},
      {"root beats an earlier folder", {File("SUB/FILE_ID.DIZ"), File("file_id.diz")}, 1},
      {"folder when no root", {File("A/file_id.diz"), File("B/FILE_ID.DIZ")}, 0},
      {"backslash folders", {File("SUB\\FILE_ID.DIZ")}, 0},
      {"links and folders are no members", {Other("FILE_ID.DIZ"), Other("S/FILE_ID.DIZ")}, {}},
      {"a link does not hide a later file", {Other("FILE_ID.DIZ"), File("FILE_ID.DIZ")}, 1},
      {"similar names", {File("FILE_ID.DIZ.BAK"), File("XFILE_ID.DIZ"), File("FILE_ID")}, {}},
      {"folder named like it", {File("FILE_ID.DIZ/README")}, {}},
      {"empty", {}, {}},
  };
  for (const Row& row : rows) EXPECT_EQ(row.chosen, ChooseMember(row.entries, "FILE_ID.DIZ")) << row.what;
}

// Folders are counted from the paths of files as well as from their own entries: a/FILE_ID.DIZ and
// b/README make two folders, so nothing is chosen.
TEST(ChooseMemberTest, TodaysArchivesAtTheRootOrInItsOneFolder) {
  struct Row {
    const char* what;
    std::vector<Entry> entries;
    std::optional<std::size_t> chosen;
  } rows[] = {
      {"root", {File("README"), File("file_id.diz")}, 1},
      {"root beats the folder's", {File("game/FILE_ID.DIZ"), File("FILE_ID.DIZ")}, 1},
      {"the tarball's top folder", {Folder("game-1.0/"), File("game-1.0/FILE_ID.DIZ")}, 1},
      {"files beside the folder do not matter", {File("README"), File("game/FILE_ID.DIZ"), File("NOTES")}, 1},
      {"two folders give none", {File("a/FILE_ID.DIZ"), File("b/README")}, {}},
      {"an empty second folder counts", {File("a/FILE_ID.DIZ"), Folder("b/")}, {}},
      {"a folder's own entry without a slash (ISO)", {Folder("TOP"), File("TOP/FILE_ID.DIZ")}, 1},
      {"no deeper than the folder", {File("a/b/FILE_ID.DIZ")}, {}},
      {"the folder's first of two", {File("a/FILE_ID.DIZ"), File("a/file_id.diz")}, 0},
      {"./ and doubled slashes", {Folder("./"), File("./game//FILE_ID.DIZ")}, 1},
      {"./ at the root is the root", {File("./FILE_ID.DIZ"), File("x/FILE_ID.DIZ")}, 0},
      {"the root's own entry is no folder", {Folder("."), Folder("TOP"), File("TOP/FILE_ID.DIZ")}, 2},
      {"an absolute name is read from the root", {File("/FILE_ID.DIZ")}, 0},
      {"backslash folders (CAB)", {File("game\\FILE_ID.DIZ")}, 0},
      {"a name with .. is no member and no folder", {File("../FILE_ID.DIZ"), File("../x/y"), File("a/FILE_ID.DIZ")}, 2},
      {"links are no members", {Other("FILE_ID.DIZ"), Other("a/FILE_ID.DIZ")}, {}},
      {"a link at the root is no folder", {Other("lnk"), File("a/FILE_ID.DIZ")}, 1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.chosen, ChooseMember(row.entries, "FILE_ID.DIZ", Placement::kTopFolder)) << row.what;
    // The single pass must also take back a pick: after a/FILE_ID.DIZ position 0 is the choice,
    // until the entry b/ brings a second folder and leaves none.
    EXPECT_EQ(row.chosen, OnePassChosen(row.entries, "FILE_ID.DIZ")) << row.what << ", in one pass";
  }
}

// DESC.SDI, where the same choice finds no FILE_ID.DIZ; never for another
// member asked for.
TEST(ChooseMemberTest, DescSdiWhenThereIsNoFileIdDiz) {
  struct Row {
    const char* what;
    std::vector<Entry> entries;
    Placement placement;
    std::optional<std::size_t> chosen;
  } rows[] = {
      {"alone", {File("README"), File("desc.sdi")}, Placement::kAnyFolder, 1},
      {"FILE_ID.DIZ first, wherever DESC.SDI stands", {File("DESC.SDI"), File("X/FILE_ID.DIZ")}, Placement::kAnyFolder, 1},
      {"in a folder, for the DOS kinds", {File("a/b/DESC.SDI")}, Placement::kAnyFolder, 0},
      {"the top folder's FILE_ID.DIZ before the root's DESC.SDI",
       {File("DESC.SDI"), File("top/FILE_ID.DIZ")}, Placement::kTopFolder, 1},
      {"the root's DESC.SDI before the top folder's",
       {File("top/DESC.SDI"), File("DESC.SDI")}, Placement::kTopFolder, 1},
      {"a FILE_ID.DIZ the choice does not take leaves DESC.SDI",
       {File("a/b/FILE_ID.DIZ"), File("DESC.SDI")}, Placement::kTopFolder, 1},
      {"by the same choice: two folders give none",
       {File("a/DESC.SDI"), File("b/x")}, Placement::kTopFolder, {}},
  };
  for (const Row& row : rows) {
    // Asking in lower case shows that the step to DESC.SDI does not depend on how the request is
    // spelled.
    EXPECT_EQ(row.chosen, ChooseMember(row.entries, "file_id.diz", row.placement)) << row.what;
    // OnePassChoice knows only the kTopFolder rule, so the kAnyFolder rows have no counterpart in
    // one pass.
    if (row.placement == Placement::kTopFolder) {
      EXPECT_EQ(row.chosen, OnePassChosen(row.entries, "file_id.diz")) << row.what << ", in one pass";
    }
  }
  EXPECT_EQ(std::nullopt, ChooseMember({File("DESC.SDI")}, "README.TXT"));
}

TEST(PartsOfTest, FoldersFromTheRoot) {
  using Parts = std::vector<std::string_view>;
  // The parentheses around Parts keep the macro from taking the commas inside the braces as
  // separators of its arguments.
  EXPECT_EQ(PartsOf("a/b\\c"), (Parts{"a", "b", "c"}));
  EXPECT_EQ(PartsOf("./a//b/"), (Parts{"a", "b"}));
  // The root itself has no parts, which differs from nullopt, the answer for a name that is no
  // place in the archive.
  EXPECT_EQ(PartsOf("/"), Parts{});
  // The ".." is not resolved to give b; the whole name is refused.
  EXPECT_EQ(PartsOf("a/../b"), std::nullopt);
  // Only a part that is exactly ".." refuses the name, not one that merely begins or ends with
  // dots.
  EXPECT_EQ(PartsOf("..a/b.."), (Parts{"..a", "b.."}));
}

TEST(ChooseMemberTest, UsesTheDosCaseTable) {
  // 0x86 (a-ring) upper-cases to 0x8F in the DOS table.
  EXPECT_EQ(0u, ChooseMember({File("\x86.DIZ")}, "\x8F.DIZ"));
  // A UTF-8 name is matched in its ASCII letters only.
  EXPECT_EQ(0u, ChooseMember({File("b\xC3\xA4r.diz")}, "B\xC3\xA4R.DIZ"));
  // In code page 437 0xA4 upper-cases to 0xA5, so a match here would mean that the bytes of a
  // UTF-8 name had gone through the DOS table.
  EXPECT_EQ(std::nullopt, ChooseMember({File("b\xC3\xA4r.diz")}, "B\xC3\xA5R.DIZ"));
}

TEST(SizeMatchesTest, WantsTheListedSizeOrTheCap) {
  const std::size_t cap = 100;
  EXPECT_TRUE(SizeMatches({"a", true, 10, true, 0}, 10, cap));
  EXPECT_FALSE(SizeMatches({"a", true, 10, true, 0}, 9, cap));
  // Too much data is refused as well as too little: 20 bytes are what two members of 10 run
  // together would give.
  EXPECT_FALSE(SizeMatches({"a", true, 10, true, 0}, 20, cap));
  // A member of 500 bytes is cut at the cap of 100, so exactly 100 bytes are expected and 99 are
  // too few.
  EXPECT_TRUE(SizeMatches({"a", true, 500, true, 0}, 100, cap));
  EXPECT_FALSE(SizeMatches({"a", true, 500, true, 0}, 99, cap));
  // With size_known false the listed 0 means nothing, and 42 bytes pass.
  EXPECT_TRUE(SizeMatches({"a", true, 0, false, 0}, 42, cap));
}

}  // namespace
}  // namespace diz::unarc
