#include "common/dos_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/support.h"

namespace diz {
namespace {

TEST(ResolveDosName, FindsTheHostFileThatUpperCasesToTheName) {
  testing::TempDir dir;
  for (const char* name : {"game.zip", "Mixed.Zip", "Both.arj", "both.arj", "\x90x.zip", "EXACT.ZIP", "exact.zip"})
    testing::WriteFile(dir / name, "x");
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  testing::WriteFile(dir / "sub/inner.zip", "x");

  struct Case {
    const char* asked;
    const char* found;
  } cases[] = {
      {"GAME.ZIP", "game.zip"},          // lower case: found without a listing
      {"MIXED.ZIP", "Mixed.Zip"},        // any other spelling: found by the listing
      {"BOTH.ARJ", "both.arj"},          // two spellings: the lower-case one
      {"\x90X.ZIP", "\x90x.zip"},        // a national capital with no lower-case twin
      {"EXACT.ZIP", "EXACT.ZIP"},        // the exact name wins
      {"NEW.TXT", "NEW.TXT"},            // nothing matches: the name as given
      {"SUB/INNER.ZIP", "SUB/INNER.ZIP"},  // directories keep their true case
      {"sub/INNER.ZIP", "sub/inner.zip"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveDosName(dir / c.asked), dir / c.found) << c.asked;
  EXPECT_EQ(DirectoryOf("/a/b/C.ZIP"), "/a/b/");
  EXPECT_EQ(NameOf("/a/b/C.ZIP"), "C.ZIP");
  EXPECT_EQ(DirectoryOf("C.ZIP"), "");
}

}  // namespace
}  // namespace diz
