/*
 * Checks which host name is chosen for a DOS name, and that a path is rewritten only in its last
 * component and only when a match exists.
 */
#include "unarchiver/dos_name.h"

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace diz::unarc {
namespace {

TEST(MatchDosNameTest, TakesTheFirstHostNameInByteOrder) {
  EXPECT_EQ("game.zip", MatchDosName({"other.zip", "game.zip"}, "GAME.ZIP"));
  // Both names match; 'G' sorts before 'g' in byte order, so the later argument wins.
  EXPECT_EQ("Game.Zip", MatchDosName({"game.zip", "Game.Zip"}, "GAME.ZIP"));
  // The whole name must match, not a prefix.
  EXPECT_EQ(std::nullopt, MatchDosName({"game.zi", "game.zip2"}, "GAME.ZIP"));
}

TEST(ResolveArchivePathTest, ReplacesOnlyTheLastComponent) {
  diz::testing::TempDir dir;
  diz::testing::WriteFile(dir / "game.zip", "x");
  diz::testing::WriteFile(dir / "EXACT.ZIP", "x");
  EXPECT_EQ(dir / "game.zip", ResolveArchivePath(dir / "GAME.ZIP"));
  EXPECT_EQ(dir / "EXACT.ZIP", ResolveArchivePath(dir / "EXACT.ZIP"));
  EXPECT_EQ(dir / "NONE.ZIP", ResolveArchivePath(dir / "NONE.ZIP"));
  // Folders keep their spelling.
  EXPECT_EQ(dir.path() + "X/GAME.ZIP", ResolveArchivePath(dir.path() + "X/GAME.ZIP"));
}

}  // namespace
}  // namespace diz::unarc
