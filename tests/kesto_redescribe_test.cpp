// kesto end to end: REDESCRIBE, the pass that gives the entries which hold
// only the fallback text the description their file yields now.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/read_only_dir.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_archives.h"
#include "tests/support/testing_area.h"

namespace diz::testing {
namespace {

const std::string kSoon = "Soon to be described";
const std::string kBase = "EXCLUDE FILES.BBS\r\nEXCLUDE FILES.NEW\r\nEXCLUDE EXCL.ZIP\r\n";

std::string Entry(const std::string& name, const std::string& text) {
  return name + Blanks(name.size() < 13 ? 13 - name.size() : 1) + text + "\r\n";
}
std::string More(const std::string& text) { return Blanks(34) + text + "\r\n"; }

// What identifies the listing's file: a rewrite gives it another inode and
// change time.
struct Identity {
  ino_t inode = 0;
  struct timespec mtime {}, ctime {};
  bool operator==(const Identity& o) const {
    return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};
Identity IdentityOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_mtim, st.st_ctim};
}

// An area of NOW.ZIP, whose FILE_ID.DIZ has two lines, STILL.ZIP, which
// carries none, and EXCL.ZIP (described), which is excluded; a test adds
// what else it needs. The listings name every file, so that the import
// adds nothing.
class KestoRedescribe : public ::testing::Test {
 protected:
  KestoRedescribe() {
    kesto_.Config(kBase + "REDESCRIBE\r\n");
    kesto_.Put("NOW.ZIP", MakeArchive(Layout::kZipStored, {{"FILE_ID.DIZ", "Now described\r\nline two\r\n"}}));
    kesto_.Put("STILL.ZIP", MakeArchive(Layout::kZipStored, {{"README", "no description\r\n"}}));
    kesto_.Put("EXCL.ZIP", MakeArchive(Layout::kZipStored, {{"FILE_ID.DIZ", "Excluded\r\n"}}));
  }
  // LATER.ZIP, with a description of one line, and PLAIN.TXT, no archive.
  void PutMore() {
    kesto_.Put("LATER.ZIP", MakeArchive(Layout::kZipStored, {{"FILE_ID.DIZ", "Later, one line\r\n"}}));
    kesto_.Put("PLAIN.TXT", "not an archive\r\n");
  }

  // The console of a run over the area: the import counts the files it
  // does not exclude.
  static std::string Output(int files, const std::vector<std::string>& messages) {
    std::string out = Banner() + Prefixed("Importing");
    for (int i = 1; i <= files; ++i) out += Progress(i);
    out += "\r\n";
    for (const std::string& m : messages) out += Prefixed(m);
    return out + Prefixed("Done");
  }

  KestoInstall kesto_;
};

TEST_F(KestoRedescribe, OnlyTheEntriesWhoseFilesNowHaveADescriptionChange) {
  PutMore();
  kesto_.Listing("-- Area one --\r\n" + Entry("NOW.ZIP", kSoon) + Entry("STILL.ZIP", kSoon) +
                 Entry("PLAIN.TXT", kSoon) + Entry("LATER.ZIP", kSoon));
  const std::string after = "-- Area one --\r\n" + Entry("NOW.ZIP", "Now described") + More("line two") +
                            Entry("STILL.ZIP", kSoon) + Entry("PLAIN.TXT", kSoon) +
                            Entry("LATER.ZIP", "Later, one line");
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, Output(4, {"Described: NOW.ZIP", "Described: LATER.ZIP"}));
  EXPECT_EQ(kesto_.Listing(), after);
  EXPECT_EQ(ListDir(kesto_.Area()),
            (std::vector<std::string>{"EXCL.ZIP", "FILES.BBS", "LATER.ZIP", "NOW.ZIP", "PLAIN.TXT", "STILL.ZIP"}));
  EXPECT_EQ(ListDir(kesto_.Work()), std::vector<std::string>{});

  // The next run finds nothing to describe: no message, and the listing
  // is not even rewritten.
  const Identity before = IdentityOf(kesto_.InArea("FILES.BBS"));
  r = kesto_.Run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, Output(4, {}));
  EXPECT_EQ(kesto_.Listing(), after);
  EXPECT_TRUE(IdentityOf(kesto_.InArea("FILES.BBS")) == before);
}

TEST_F(KestoRedescribe, EntriesThatAreNotJustTheFallbackStayAsTheyAre) {
  const std::string listed = Entry("NOW.ZIP", "Listed here too") + Entry("STILL.ZIP", "Listed");
  struct Case {
    const char* what;
    std::string lines;
  } cases[] = {
      {"more text than the fallback", Entry("NOW.ZIP", kSoon + ", or not")},
      {"a trailing blank more", Entry("NOW.ZIP", kSoon + " ")},
      {"another case", Entry("NOW.ZIP", "soon to be described")},
      {"a continuation line", Entry("NOW.ZIP", kSoon) + More("a second line")},
      {"a marked continuation line", Entry("NOW.ZIP", kSoon) + Blanks(32) + "| a second line\r\n"},
      {"a continuation line at the end without line end", Entry("NOW.ZIP", kSoon) + "   more"},
      {"a lower-case line", Entry("now.zip", kSoon)},
      {"a wildcard", Entry("NOW.Z?P", kSoon) + Entry("N*.ZIP", kSoon)},
      {"an excluded name", Entry("EXCL.ZIP", kSoon)},
      {"a tab after the name", "NOW.ZIP\t" + kSoon + "\r\n"},
      {"a name of another directory", Entry("./NOW.ZIP", kSoon)},
      {"a file that is gone", Entry("GONE.ZIP", kSoon)},
      {"a file without a description", Entry("STILL.ZIP", kSoon)},
      {"behind the end mark", "\x1A" + Entry("NOW.ZIP", kSoon)},
  };
  for (const Case& c : cases) {
    const std::string listing = listed + c.lines;
    kesto_.Listing(listing);
    const Identity before = IdentityOf(kesto_.InArea("FILES.BBS"));
    RunResult r = kesto_.Run();
    EXPECT_EQ(r.exit_code, 0) << c.what;
    EXPECT_EQ(r.out, Output(2, {})) << c.what;
    EXPECT_EQ(kesto_.Listing(), listing) << c.what;
    EXPECT_TRUE(IdentityOf(kesto_.InArea("FILES.BBS")) == before) << c.what;
  }
}

TEST_F(KestoRedescribe, WithoutTheKeyNothingChanges) {
  const std::string listing = Entry("NOW.ZIP", kSoon) + Entry("STILL.ZIP", kSoon);
  for (bool cleanup : {false, true}) {
    kesto_.Config(kBase + (cleanup ? "CLEANUP\r\n" : ""));
    kesto_.Listing(listing);
    RunResult r = kesto_.Run();
    EXPECT_EQ(r.out, cleanup ? Output(2, {"Cleaning"}) : Output(2, {})) << cleanup;
    EXPECT_EQ(kesto_.Listing(), listing) << cleanup;
  }
}

// The listing is rewritten as the clean-up rewrites it: every other line
// as the text reader gives it, in its place, each ending in CR LF; the text
// ends at an end mark.
TEST_F(KestoRedescribe, EveryOtherLineIsKept) {
  PutMore();
  const std::string long_line = "LONG.ZIP     " + std::string(400, 'x');
  const std::string listing = "==== Header ====\r\n"
                              "\r\n" +
                              Entry("GONE.ZIP", "A gone file, kept without CLEANUP") + More("its second line") +
                              "\tTab line\r\n"
                              "lower-case line\n"
                              "\xFF\r\n" +
                              long_line + "\r" + Entry("NOW.ZIP", kSoon) + Entry("STILL.ZIP", kSoon) +
                              Entry("PLAIN.TXT", "a text") + "-- dashes --\r\n" +
                              Entry("LATER.ZIP", kSoon).substr(0, 33) + "\x1A" + "behind the end mark\r\n";
  const std::string after = "==== Header ====\r\n"
                            "\r\n" +
                            Entry("GONE.ZIP", "A gone file, kept without CLEANUP") + More("its second line") +
                            "\tTab line\r\n"
                            "lower-case line\r\n"
                            "\xFF\r\n" +
                            long_line + "\r\n" + Entry("NOW.ZIP", "Now described") + More("line two") +
                            Entry("STILL.ZIP", kSoon) + Entry("PLAIN.TXT", "a text") + "-- dashes --\r\n" +
                            Entry("LATER.ZIP", "Later, one line");
  kesto_.Listing(listing);
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, Output(4, {"Described: NOW.ZIP", "Described: LATER.ZIP"}));
  EXPECT_EQ(kesto_.Listing(), after);
}

TEST_F(KestoRedescribe, TheFallbackAsTheKeyGivesIt) {
  PutMore();
  const std::string others = Entry("STILL.ZIP", "") + Entry("PLAIN.TXT", "x");
  struct Case {
    const char* what;
    std::string key, listing, after;
    std::vector<std::string> described;
  } cases[] = {
      {"the key alone: the name only", "MISSINGTXT\r\n", "NOW.ZIP\r\n" + Entry("LATER.ZIP", "") + others,
       Entry("NOW.ZIP", "Now described") + More("line two") + Entry("LATER.ZIP", "Later, one line") + others,
       {"NOW.ZIP", "LATER.ZIP"}},
      {"trailing blanks", "MISSINGTXT   Later  \r\n", Entry("NOW.ZIP", "Later  ") + Entry("LATER.ZIP", "Later") + others,
       Entry("NOW.ZIP", "Now described") + More("line two") + Entry("LATER.ZIP", "Later") + others, {"NOW.ZIP"}},
      {"the key's, not the default", "MISSINGTXT None\r\n", Entry("NOW.ZIP", kSoon) + Entry("LATER.ZIP", "None") + others,
       Entry("NOW.ZIP", kSoon) + Entry("LATER.ZIP", "Later, one line") + others, {"LATER.ZIP"}},
  };
  for (const Case& c : cases) {
    kesto_.Config(kBase + "REDESCRIBE\r\n" + c.key);
    kesto_.Listing(c.listing);
    std::vector<std::string> messages;
    for (const std::string& name : c.described) messages.push_back("Described: " + name);
    RunResult r = kesto_.Run();
    EXPECT_EQ(r.out, Output(4, messages)) << c.what;
    EXPECT_EQ(kesto_.Listing(), c.after) << c.what;
  }
}

// The name as the line has it, in 13 columns or followed by one blank.
TEST_F(KestoRedescribe, TheNameAsTheLineHasIt) {
  const std::string long_name = "A-LONG-HOST-NAME-OF-AN-ARCHIVE.ZIP";
  kesto_.Put("lower.zip", MakeArchive(Layout::kZipStored, {{"FILE_ID.DIZ", "Lower\r\n"}}));
  kesto_.Put(long_name, MakeArchive(Layout::kZipStored, {{"FILE_ID.DIZ", "Long\r\n"}}));
  kesto_.Listing("NOW.ZIP " + kSoon + "\r\nLoWER.ZIP " + kSoon + "\r\n" + long_name + "    " + kSoon + "\r\n" +
                 Entry("STILL.ZIP", "s"));
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.out, Output(4, {"Described: NOW.ZIP", "Described: LOWER.ZIP", "Described: " + long_name}));
  EXPECT_EQ(kesto_.Listing(), Entry("NOW.ZIP", "Now described") + More("line two") + Entry("LoWER.ZIP", "Lower") +
                                  Entry(long_name, "Long") + Entry("STILL.ZIP", "s"));
}

TEST_F(KestoRedescribe, ContMarkReplaceHighAndCleanUpTogether) {
  kesto_.Config(kBase + "REDESCRIBE\r\nCONTMARK |\r\nREPLACEHIGH ?\r\nCLEANUP\r\n");
  kesto_.Put("HIGH.ZIP",
             MakeArchive(Layout::kZipStored, {{"FILE_ID.DIZ", "Caf\x82 game\r\nsecond \xB3 line\r\nthird\r\n"}}));
  kesto_.Listing(Entry("GONE.ZIP", "was here") + More("its second line") + Entry("HIGH.ZIP", kSoon) +
                 Entry("GONE2.ZIP", kSoon) + Entry("NOW.ZIP", kSoon) + Entry("STILL.ZIP", kSoon));
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, Output(3, {"Described: HIGH.ZIP", "Described: NOW.ZIP", "Cleaning", "Removed: GONE.ZIP",
                              "Removed: GONE2.ZIP"}));
  // Entries after a removed one are described, and one before one.
  EXPECT_EQ(kesto_.Listing(), Entry("HIGH.ZIP", "Caf? game") + Blanks(32) + "| second ? line\r\n" + Blanks(32) +
                                  "| third\r\n" + Entry("NOW.ZIP", "Now described") + Blanks(32) + "| line two\r\n" +
                                  Entry("STILL.ZIP", kSoon));
  EXPECT_FALSE(Exists(kesto_.InArea("FILES.NEW")));
  // Imported with them: the new file's entry carries the same marks.
  kesto_.Put("NEW.ZIP", MakeArchive(Layout::kZipStored, {{"FILE_ID.DIZ", "New \xE9\r\nmore\r\n"}}));
  r = kesto_.Run();
  EXPECT_TRUE(kesto_.Listing().ends_with(Entry("NEW.ZIP", "New ?") + Blanks(32) + "| more\r\n")) << kesto_.Listing();
  EXPECT_EQ(r.out.find("Described"), std::string::npos) << r.out;
}

TEST_F(KestoRedescribe, AListingThatIsOurLinkKeepsTheLinkAndItsPermissions) {
  const std::string outside = kesto_.Root() + "/outside";
  ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
  WriteFile(outside + "/FILES.BBS", Entry("NOW.ZIP", kSoon) + Entry("STILL.ZIP", kSoon), 0640);
  ASSERT_EQ(::symlink((outside + "/FILES.BBS").c_str(), kesto_.InArea("FILES.BBS").c_str()), 0);
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.out, Output(2, {"Described: NOW.ZIP"}));
  EXPECT_EQ(ReadFile(outside + "/FILES.BBS"),
            Entry("NOW.ZIP", "Now described") + More("line two") + Entry("STILL.ZIP", kSoon));
  struct stat st {};
  ASSERT_EQ(::lstat(kesto_.InArea("FILES.BBS").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(kesto_.InArea("FILES.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(Exists(outside + "/FILES.NEW"));
  EXPECT_FALSE(Exists(kesto_.InArea("FILES.NEW")));
}

TEST_F(KestoRedescribe, TheRewrittenListingKeepsItsModeAndHostName) {
  WriteFile(kesto_.InArea("files.bbs"), Entry("NOW.ZIP", kSoon) + Entry("STILL.ZIP", kSoon), 0604);
  WriteFile(kesto_.InArea("FILES.NEW"), "left over from before\r\n");
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.out, Output(2, {"Described: NOW.ZIP"}));
  EXPECT_EQ(ListDir(kesto_.Area()), (std::vector<std::string>{"EXCL.ZIP", "NOW.ZIP", "STILL.ZIP", "files.bbs"}));
  struct stat st {};
  ASSERT_EQ(::stat(kesto_.InArea("files.bbs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(ReadFile(kesto_.InArea("files.bbs")),
            Entry("NOW.ZIP", "Now described") + More("line two") + Entry("STILL.ZIP", kSoon));
}

// As with the clean-up: a listing nobody may write is not replaced, and
// the copy stays beside it.
TEST_F(KestoRedescribe, AReadOnlyListingIsNotReplaced) {
  const std::string listing = Entry("NOW.ZIP", kSoon) + Entry("STILL.ZIP", kSoon);
  kesto_.Listing(listing, 0444);
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.out, Output(2, {"Described: NOW.ZIP"}));
  EXPECT_EQ(kesto_.Listing(), listing);
  EXPECT_EQ(ReadFile(kesto_.InArea("FILES.NEW")),
            Entry("NOW.ZIP", "Now described") + More("line two") + Entry("STILL.ZIP", kSoon));
}

// A current directory that cannot take the work file stops the run before
// the first extraction of the pass: the listing as it was, no copy.
TEST_F(KestoRedescribe, ACurrentDirectoryThatCannotTakeTheWorkFileStopsThePass) {
  kesto_.Config(kBase + "REDESCRIBE\r\nCLEANUP\r\n");
  const std::string listing = Entry("GONE.ZIP", "x") + Entry("NOW.ZIP", kSoon) + Entry("STILL.ZIP", kSoon);
  kesto_.Listing(listing);
  const std::string cwd = kesto_.Root() + "/ro";
  ASSERT_EQ(::mkdir(cwd.c_str(), 0755), 0);
  ReadOnlyDir read_only(cwd, [](const std::string&) {});
  if (!read_only.ok()) GTEST_SKIP() << "no read-only directory could be made here (mount refused?)";
  RunOptions options;
  options.cwd = cwd;
  RunResult r = kesto_.Run({kesto_.Area()}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, Banner() + Prefixed("Importing") + Progress(1) + Progress(2) + "\r\n" +
                       Prefixed("Cannot write FILE_ID.DIZ in the current directory"));
  EXPECT_EQ(kesto_.Listing(), listing);
  EXPECT_FALSE(Exists(kesto_.InArea("FILES.NEW")));
}

// A stop in the middle of the pass (here the stand-in that cannot write a
// large description on a nearly full disk) leaves the old listing whole:
// the entry described before it is not put in either.
TEST_F(KestoRedescribe, AStopInTheMiddleOfThePassLeavesTheListingAsItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root; this test did not run";
  kesto_.Config(kBase + "REDESCRIBE\r\nCLEANUP\r\n");
  std::string big;
  for (int i = 0; big.size() < 100000; ++i) big += "A long description, line " + std::to_string(i) + "\r\n";
  kesto_.Put("BIG.ZIP", MakeArchive(Layout::kZipStored, {{"FILE_ID.DIZ", big}}));
  const std::string listing = Entry("GONE.ZIP", "x") + Entry("NOW.ZIP", kSoon) + Entry("BIG.ZIP", kSoon) +
                              Entry("STILL.ZIP", kSoon);
  kesto_.Listing(listing);
  SmallDisk disk(kesto_.Work());
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: no full disk to test on";
  disk.Fill(16384);
  RunOptions options;
  options.unset_env = {"COMSPEC"};
  RunResult r = kesto_.Run({kesto_.Area()}, options);
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_TRUE(r.out.ends_with(Prefixed("Described: NOW.ZIP") +
                              Prefixed("Cannot write FILE_ID.DIZ in the current directory")))
      << r.out;
  EXPECT_EQ(kesto_.Listing(), listing);
  EXPECT_FALSE(Exists(kesto_.InArea("FILES.NEW")));
  EXPECT_EQ(ListDir(kesto_.Work()), std::vector<std::string>{"FILLER"});
}

// A user's own PKUNZIP.EXE ahead of the stand-ins: for the archive named,
// it runs the shell text given first; every archive then goes to the
// stand-in.
std::string UserUnarchiver(KestoInstall& kesto, const std::string& archive, const std::string& first) {
  const std::string dir = kesto.Root() + "/user-bin";
  ::mkdir(dir.c_str(), 0755);
  WriteFile(dir + "/PKUNZIP.EXE",
            "#!/bin/sh\n"
            "case \"$5\" in */" + archive + ") " + first + " ;; esac\n"
            "exec '" + LibexecDir() + "/PKUNZIP.EXE' \"$@\"\n",
            0755);
  return "PATH=" + dir + ":/usr/bin:/bin";
}

TEST_F(KestoRedescribe, CtrlCWhileAnUnarchiverRunsLeavesTheListingAsItWas) {
  kesto_.Config(kBase + "REDESCRIBE\r\nCLEANUP\r\n");
  PutMore();
  const std::string listing = Entry("NOW.ZIP", kSoon) + Entry("GONE.ZIP", "x") + Entry("LATER.ZIP", kSoon) +
                              Entry("STILL.ZIP", "s") + Entry("PLAIN.TXT", "p");
  kesto_.Listing(listing);
  RunOptions options;
  options.set_env = {UserUnarchiver(kesto_, "LATER.ZIP", "kill -INT 0; sleep 5")};
  options.unset_env = {"COMSPEC"};
  RunResult r = kesto_.Run({kesto_.Area()}, options);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_TRUE(r.out.ends_with(Prefixed("Described: NOW.ZIP"))) << r.out;
  EXPECT_EQ(kesto_.Listing(), listing);
  EXPECT_FALSE(Exists(kesto_.InArea("FILES.NEW")));
  EXPECT_EQ(ListDir(kesto_.Work()), std::vector<std::string>{});

  // The next run does it all.
  r = kesto_.Run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(kesto_.Listing(),
            Entry("NOW.ZIP", "Now described") + More("line two") + Entry("LATER.ZIP", "Later, one line") +
                Entry("STILL.ZIP", "s") + Entry("PLAIN.TXT", "p"));
}

// Another run's import that comes while the pass extracts waits for the
// pass's rename, and its entry is in the listing afterwards.
TEST_F(KestoRedescribe, AnImportDuringThePassKeepsItsEntry) {
  const std::string started = kesto_.Root() + "/started", go = kesto_.Root() + "/go";
  kesto_.Listing(Entry("NOW.ZIP", kSoon) + Entry("STILL.ZIP", "s"));
  // The pass's extraction of NOW.ZIP says that it runs, and waits.
  RunOptions slow;
  slow.set_env = {UserUnarchiver(kesto_, "NOW.ZIP",
                                 "touch '" + started + "'; i=0; while [ ! -e '" + go +
                                     "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done")};
  slow.unset_env = {"COMSPEC"};
  auto pass = std::async(std::launch::async, [&] { return kesto_.Run({kesto_.Area()}, slow); });
  for (int i = 0; i < 400 && !Exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(Exists(started));

  // The other run imports a new file of the area.
  KestoInstall other;
  other.Config(kBase);
  kesto_.Put("NEW.ZIP", MakeArchive(Layout::kZipStored, {{"FILE_ID.DIZ", "Imported meanwhile\r\n"}}));
  auto import = std::async(std::launch::async, [&] { return other.Run({kesto_.Area()}); });
  // It waits for the area's lock: nothing is appended while the pass holds it.
  EXPECT_EQ(import.wait_for(std::chrono::milliseconds(700)), std::future_status::timeout);
  EXPECT_EQ(kesto_.Listing(), Entry("NOW.ZIP", kSoon) + Entry("STILL.ZIP", "s"));
  WriteFile(go, "");

  RunResult rp = pass.get(), ri = import.get();
  EXPECT_EQ(rp.exit_code, 0) << rp.out;
  EXPECT_EQ(ri.exit_code, 0) << ri.out;
  EXPECT_NE(ri.out.find("New: NEW.ZIP"), std::string::npos) << ri.out;
  EXPECT_EQ(kesto_.Listing(),
            Entry("NOW.ZIP", "Now described") + More("line two") + Entry("STILL.ZIP", "s") +
                Entry("NEW.ZIP", "Imported meanwhile"));
}

}  // namespace
}  // namespace diz::testing
