/*
 * Checks the choice of a member and the size test on entries built by hand, with no archive
 * involved. File and Other differ only in the regular flag, so a row that swaps one for the other
 * shows the effect of that flag alone.
 */
#include "unarchiver/member.h"

#include <gtest/gtest.h>

namespace diz::unarc {
namespace {

Entry File(std::string name) { return {std::move(name), true, 1, true, 0}; }
Entry Other(std::string name) { return {std::move(name), false, 1, true, 0}; }

TEST(ChooseMemberTest, FollowsTheRootFirstRule) {
  struct Row {
    const char* what;
    std::vector<Entry> entries;
    // The expected position in entries; {} stands for no choice.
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
  // One request serves all rows, so that what varies is the listing: its spellings, its order and
  // its folders.
  for (const Row& row : rows) EXPECT_EQ(row.chosen, ChooseMember(row.entries, "FILE_ID.DIZ")) << row.what;
}

TEST(ChooseMemberTest, UsesTheDosCaseTable) {
  // 0x86 (a-ring) upper-cases to 0x8F in the DOS table.
  EXPECT_EQ(0u, ChooseMember({File("\x86.DIZ")}, "\x8F.DIZ"));
  // A UTF-8 name is matched in its ASCII letters only.
  EXPECT_EQ(0u, ChooseMember({File("b\xC3\xA4r.diz")}, "B\xC3\xA4R.DIZ"));
  // The names differ beyond ASCII in one byte, A4 against A5, and that must be enough to keep them
  // apart.
  EXPECT_EQ(std::nullopt, ChooseMember({File("b\xC3\xA4r.diz")}, "B\xC3\xA5R.DIZ"));
}

TEST(SizeMatchesTest, WantsTheListedSizeOrTheCap) {
  // The listed 500 is cut to the cap, so 100 bytes pass and 99 do not; the unknown size accepts 42
  // because it is within the cap.
  const std::size_t cap = 100;
  EXPECT_TRUE(SizeMatches({"a", true, 10, true, 0}, 10, cap));
  EXPECT_FALSE(SizeMatches({"a", true, 10, true, 0}, 9, cap));
  EXPECT_FALSE(SizeMatches({"a", true, 10, true, 0}, 20, cap));
  EXPECT_TRUE(SizeMatches({"a", true, 500, true, 0}, 100, cap));
  EXPECT_FALSE(SizeMatches({"a", true, 500, true, 0}, 99, cap));
  EXPECT_TRUE(SizeMatches({"a", true, 0, false, 0}, 42, cap));
}

}  // namespace
}  // namespace diz::unarc
