/*
 * Checks the wildcard matcher, the DOS directory search and the question whether a name matches in
 * a directory, using real files in temporary directories. Searches are run to their end, so the
 * closing status is tested along with the names. Files are looked up both by wildcard and by plain
 * name, because DirectorySearch::First takes separate paths for the two that must agree. The name
 * question is then compared with a full search, with directory watching and without it, and asked
 * again after the directory has changed.
 */
#include "dos/dos_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "tests/support/passthrough_host.h"
#include "tests/support/scoped_cache.h"
#include "tests/support/support.h"
#include "text/text.h"

namespace diz {
namespace {

// "*.*" is a case of its own in the matcher, which is why README matches without a dot. "*A*B"
// exercises the backtracking: in XAYBC the last star first takes Y and B matches, but C is left
// over, so the star is widened until the name runs out with B still unmatched, and the answer is
// false.
TEST(MatchesWildcard, DosPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},      {"*.*", "A.ZIP", true},       {"*.ZIP", "A.ZIP", true},
      {"*.ZIP", "A.ZIPX", false},   {"*.ZIP", "A.B.ZIP", true},   {"?.ZIP", "A.ZIP", true},
      {"?.ZIP", "AB.ZIP", false},   {"?.ZIP", ".ZIP", false},     {"A*", "A", true},
      {"*", "X.Y", true},           {"GAME.ZIP", "GAME.ZIP", true}, {"GAME.ZIP", "GAME.ZI", false},
      {"*A*B", "XAYB", true},       {"*A*B", "XAYBC", false},     {"", "A", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.match) << c.pattern << ' ' << c.name;
}

std::vector<std::string> Found(const std::string& mask, int* first_status = nullptr) {
  DirectorySearch search;
  std::vector<std::string> names;
  int status = search.First(mask);
  if (first_status) *first_status = status;
  for (; status == 0; status = search.Next()) names.push_back(search.name());
  // A search ends with 18 even after matches. Status 3 is accepted only from First and only when
  // the caller passed first_status, so a missing directory fails the check in calls that do not
  // ask for the status.
  EXPECT_EQ(status, first_status && *first_status == 3 ? 3 : 18);
  return names;
}

TEST(DirectorySearch, RegularFilesOnlyUpperCasedInByteOrder) {
  testing::TempDir dir;
  for (const char* name : {"b.zip", "A.ZIP", "c.Arj", ".hidden.zip", "README"}) testing::WriteFile(dir / name, "x");
  // The directory, the FIFO, the dangling link and the link to a directory all fit *.ZIP by name,
  // so only their kind can keep them out of the results. link.zip leads to a regular file and is
  // reported.
  ASSERT_EQ(mkdir((dir / "SUB.ZIP").c_str(), 0755), 0);
  ASSERT_EQ(symlink("b.zip", (dir / "link.zip").c_str()), 0);
  ASSERT_EQ(symlink("gone", (dir / "DANGLING.ZIP").c_str()), 0);
  ASSERT_EQ(symlink("SUB.ZIP", (dir / "DIRLINK.ZIP").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "FIFO.ZIP").c_str(), 0644), 0);

  using V = std::vector<std::string>;
  EXPECT_EQ(Found(dir / "*.*"), (V{"A.ZIP", "B.ZIP", "C.ARJ", "LINK.ZIP", "README"}));
  EXPECT_EQ(Found(dir / "*.zip"), (V{"A.ZIP", "B.ZIP", "LINK.ZIP"}));
  EXPECT_EQ(Found(dir / "?.ZIP"), (V{"A.ZIP", "B.ZIP"}));
  EXPECT_EQ(Found(dir / "B.ZIP"), (V{"B.ZIP"}));  // a plain name finds the lower-case file
  EXPECT_EQ(Found(dir / "C.ARJ"), (V{"C.ARJ"}));  // and one in any other case
  EXPECT_EQ(Found(dir / "LINK.ZIP"), (V{"LINK.ZIP"}));
  EXPECT_EQ(Found(dir / "FIFO.ZIP"), V{});
  EXPECT_EQ(Found(dir / "SUB.ZIP"), V{});
  EXPECT_EQ(Found(dir / ".hidden.zip"), V{});
  // The explicit length keeps the NUL and the x in the name. Built from the bare literal, the
  // string would end at the NUL and find b.zip.
  EXPECT_EQ(Found(dir / std::string("B.ZIP\0x", 7)), V{});  // a NUL names no file

  int status = 0;
  EXPECT_EQ(Found(dir / "*.LZH", &status), V{});
  EXPECT_EQ(status, 18);
  EXPECT_EQ(Found(dir / "NO/*.*", &status), V{});
  EXPECT_EQ(status, 3);
  EXPECT_EQ(Found(dir / "README/*.*", &status), V{});  // a file is no directory
  EXPECT_EQ(status, 3);
  // A plain name reaches status 3 by another route than a wildcard: no listing fails, but First
  // checks the directory itself once the looks at the name have failed. GONE.ZIP below passes that
  // check and ends with 18.
  EXPECT_EQ(Found(dir / "NO/A.ZIP", &status), V{});
  EXPECT_EQ(status, 3);
  EXPECT_EQ(Found(dir / "GONE.ZIP", &status), V{});
  EXPECT_EQ(status, 18);
}

TEST(DirectorySearch, CarriesTheHostSpellingBesideTheDosName) {
  testing::TempDir dir;
  for (const char* name : {"game.zip", "Mixed.Arj", "EXACT.LZH"}) testing::WriteFile(dir / name, "x");
  struct Case {
    std::string mask;
    std::vector<std::string> dos, host;
  } cases[] = {
      {dir / "*.*", {"EXACT.LZH", "GAME.ZIP", "MIXED.ARJ"}, {"EXACT.LZH", "game.zip", "Mixed.Arj"}},
      {dir / "GAME.ZIP", {"GAME.ZIP"}, {"game.zip"}},    // lower case, without a listing
      {dir / "MIXED.ARJ", {"MIXED.ARJ"}, {"Mixed.Arj"}},  // through the index
      {dir / "exact.lzh", {"EXACT.LZH"}, {"EXACT.LZH"}},
  };
  for (const Case& c : cases) {
    DirectorySearch search;
    std::vector<std::string> dos, host;
    // name() and host_name() return references into the current match, which Next() replaces, so
    // the loop copies both before it moves on.
    for (int status = search.First(c.mask); status == 0; status = search.Next()) {
      dos.push_back(search.name());
      host.push_back(search.host_name());
    }
    EXPECT_EQ(dos, c.dos) << c.mask;
    EXPECT_EQ(host, c.host) << c.mask;
  }
}

// Host names that upper-case alike give one match: the file a lookup by
// that name resolves to, with the others beside it in byte order.
TEST(DirectorySearch, NamesThatCollideAreReportedOnce) {
  // The files must be able to exist side by side, so this needs a file system that tells case
  // apart. In the first case no file is spelled GAME.ZIP, so the lower-case game.zip is chosen; in
  // the second the exact spelling beats it. In the third neither exists, and Game.zip wins because
  // G sorts before g.
  struct Case {
    std::vector<std::string> files;
    std::string host;
    std::vector<std::string> shadowed;
  } cases[] = {
      {{"Game.zip", "GAME.zip", "game.zip"}, "game.zip", {"GAME.zip", "Game.zip"}},
      {{"Game.zip", "GAME.ZIP", "game.zip"}, "GAME.ZIP", {"Game.zip", "game.zip"}},
      {{"gAME.zip", "Game.zip"}, "Game.zip", {"gAME.zip"}},  // first in byte order
      {{"game.zip"}, "game.zip", {}},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    for (const std::string& f : c.files) testing::WriteFile(dir / f, "x");
    testing::WriteFile(dir / "OTHER.ARJ", "x");
    DirectorySearch search;
    ASSERT_EQ(search.First(dir / "*.*"), 0);
    EXPECT_EQ(search.name(), "GAME.ZIP");
    EXPECT_EQ(search.host_name(), c.host) << c.files[0];
    EXPECT_EQ(search.shadowed(), c.shadowed) << c.files[0];
    // A lookup by the DOS name opens the same file.
    EXPECT_EQ(Found(dir / "GAME.ZIP"), std::vector<std::string>{"GAME.ZIP"});
    // The wildcard search chose its file in AddMatches, while this one finds it by single looks or
    // FindByDosName. Only the host name is compared, as a search for a plain name leaves
    // shadowed() empty.
    DirectorySearch plain;
    ASSERT_EQ(plain.First(dir / "GAME.ZIP"), 0);
    EXPECT_EQ(plain.host_name(), c.host) << c.files[0];
    // One step must lead past the whole group of colliding names to the next DOS name, whose own
    // shadowed list is empty.
    ASSERT_EQ(search.Next(), 0);
    EXPECT_EQ(search.name(), "OTHER.ARJ");
    EXPECT_TRUE(search.shadowed().empty());
  }
}

TEST(DirectorySearch, Utf8NamesAreUpperCasedInTheirAsciiLettersOnly) {
  testing::TempDir dir;
  for (const char* name : {"b\xC3\xA4r.zip", "\xE2\x82\xACuro.zip", "b\x84r.arj"}) testing::WriteFile(dir / name, "x");
  using V = std::vector<std::string>;
  // The lone byte 0x84 is not valid UTF-8 and changes to 0x8e, while the pair C3 A4 keeps its
  // bytes. The order is that of unsigned bytes: 8e before C3 after the B, and E2 last.
  EXPECT_EQ(Found(dir / "*.*"), (V{"B\x8eR.ARJ", "B\xC3\xA4R.ZIP", "\xE2\x82\xACURO.ZIP"}));
  EXPECT_EQ(Found(dir / "b\xC3\xA4r.*"), (V{"B\xC3\xA4R.ZIP"}));
  EXPECT_EQ(Found(dir / "B\xC3\xA4R.ZIP"), (V{"B\xC3\xA4R.ZIP"}));
  EXPECT_EQ(Found(dir / "\xE2\x82\xACURO.ZIP"), (V{"\xE2\x82\xACURO.ZIP"}));
  EXPECT_EQ(Found(dir / "B\x8eR.ARJ"), (V{"B\x8eR.ARJ"}));
}

// Whether name matches a file of dir, as AnyFileMatches(dir + name) tells:
// a name that reaches into another directory is searched there, the others
// are the directory cache's questions.
bool AnyFileMatchesIn(const std::string& dir, std::string_view name, DirectoryCache::Steady* steady = nullptr) {
  // NameMatchesIn takes no separator, and a pass covers only dir itself, so SUB/IN.ZIP is searched
  // for by its whole path.
  if (!DirectoryOf(name).empty()) return AnyFileMatches(dir + std::string(name));
  return NameMatchesIn(dir, name, steady);
}

}  // namespace
}  // namespace diz

namespace diz {
namespace {

// A host that cannot watch directories: every question is a search.
class UnwatchedHost : public testing::PassThroughHost {
 public:
  // The host serves for as long as the object lives, so an std::optional can switch it on for one
  // round of a loop.
  UnwatchedHost() { Install(); }
  ~UnwatchedHost() override { Uninstall(); }
  int Watch(const std::string&, std::unique_ptr<DirectoryWatch>* watch) override {
    watch->reset();
    return kInvalidFunction;
  }
};

TEST(DirectoryNames, AnswersAsTheSearchDoes) {
  testing::TempDir dir;
  const std::string d = dir.path() + "/";
  for (const char* name : {"game.zip", "Tool.ARJ", ".HIDDEN", "b\xC3\xA4r.zip", "UP.LHA"}) testing::WriteFile(d + name, "x");
  ASSERT_EQ(::mkdir((d + "SUB").c_str(), 0755), 0);
  testing::WriteFile(d + "SUB/IN.ZIP", "x");
  ASSERT_EQ(::symlink("game.zip", (d + "link.zip").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (d + "dangling.zip").c_str()), 0);
  // Besides names that match, the list holds a hidden file, a directory, a dangling link, UP.LH as
  // a mere prefix of a file's name, and the empty name, which matches nothing by either way of
  // asking.
  const char* names[] = {"GAME.ZIP", "game.zip", "TOOL.ARJ", "G?ME.ZIP", "*.ZIP", "*.*", "*.RAR",
                         ".HIDDEN", ".H*", "SUB", "SUB/IN.ZIP", "LINK.ZIP", "DANGLING.ZIP",
                         "B\xC3\xA4R.ZIP", "BäR.ZIP", "UP.LHA", "UP.LH", ""};
  for (bool watched : {true, false}) {
    // Declared ahead of the cache, so that the host is installed before the cache is made and is
    // removed only after the cache is gone.
    std::optional<UnwatchedHost> unwatched;
    if (!watched) unwatched.emplace();
    testing::ScopedDirectoryCache cache;
    DirectoryCache::Steady pass(cache.get(), d);  // as a pass over many names holds one
    for (const char* name : names) {
      EXPECT_EQ(AnyFileMatchesIn(d, name), AnyFileMatches(d + name)) << name << (watched ? "" : " (unwatched)");
      EXPECT_EQ(AnyFileMatchesIn(d, name, &pass), AnyFileMatches(d + name))
          << name << (watched ? "" : " (unwatched)") << ", in a pass";
    }
    EXPECT_FALSE(AnyFileMatchesIn(d + "NONE/", "*.*"));
  }
}

TEST(DirectoryNames, SeesFilesThatComeAndGoBeforeTheProgramLooksAgain) {
  testing::TempDir dir;
  const std::string d = dir.path() + "/";
  testing::WriteFile(d + "OLD.ZIP", "x");
  for (bool watched : {true, false}) {
    std::optional<UnwatchedHost> unwatched;
    if (!watched) unwatched.emplace();
    testing::ScopedDirectoryCache cache;
    // These two questions come before the change, so an answer remembered from them would show up
    // as a wrong one below.
    EXPECT_TRUE(AnyFileMatchesIn(d, "OLD.ZIP"));
    EXPECT_FALSE(AnyFileMatchesIn(d, "NEW.ZIP"));
    // Another program changes the directory; then this one touches a file
    // (reads its listing, say), and the next answers follow the change.
    ASSERT_EQ(std::rename((d + "OLD.ZIP").c_str(), (d + "new.zip").c_str()), 0);
    TheFileSystem().Info(d);
    EXPECT_FALSE(AnyFileMatchesIn(d, "OLD.ZIP")) << watched;
    EXPECT_TRUE(AnyFileMatchesIn(d, "NEW.ZIP")) << watched;
    EXPECT_TRUE(AnyFileMatchesIn(d, "N*.*")) << watched;
    ASSERT_EQ(std::remove((d + "new.zip").c_str()), 0);
    // The directory has the DOS name the file just had, so the answer must turn to false by the
    // kind of the entry, not by its name.
    ASSERT_EQ(::mkdir((d + "NEW.ZIP").c_str(), 0755), 0);
    TheFileSystem().Info(d);
    EXPECT_FALSE(AnyFileMatchesIn(d, "NEW.ZIP")) << watched;
    // Puts the directory back as it was, since the second round starts from the same OLD.ZIP.
    ASSERT_EQ(::rmdir((d + "NEW.ZIP").c_str()), 0);
    testing::WriteFile(d + "OLD.ZIP", "x");
  }
}

}  // namespace
}  // namespace diz
