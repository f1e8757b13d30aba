// kesto end to end: the import pass over real area directories.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "tests/support/testing_area.h"

namespace diz::testing {
namespace {

const std::string kStart = Banner() + Prefixed("Importing");
const std::string kEnd = "\r\n" + Prefixed("Done");
const std::string kCreating = Prefixed("Creating new FILES.BBS");
std::string New(const std::string& name) { return Prefixed("New: " + name); }
// An entry line as the importer writes it: the name in 13 columns (or
// followed by one blank), then the first description line.
std::string Entry(const std::string& name, const std::string& text = "None") {
  return name + Blanks(name.size() < 13 ? 13 - name.size() : 1) + text + "\r\n";
}

class KestoImport : public ::testing::Test {
 protected:
  KestoImport() { kesto_.Config("EXCLUDE FILES.BBS\r\nMISSINGTXT None\r\n"); }
  KestoInstall kesto_;
};

// Listings and areas; the expected output and listing of one run.
TEST_F(KestoImport, ListedAndNewFiles) {
  struct Case {
    const char* what;
    std::string listing;  // "-" for none
    std::vector<std::string> files;
    std::string out, after;
  } cases[] = {
      {"one listed, one new", "A.ZIP        Old\r\n", {"A.ZIP", "B.ZIP"},
       kStart + Progress(1) + New("B.ZIP") + Progress(2) + kEnd,
       "A.ZIP        Old\r\n" + Entry("B.ZIP")},
      {"no listing", "-", {"X.ZIP", "Y.ZIP"},
       kStart + kCreating + New("X.ZIP") + Progress(1) + New("Y.ZIP") + Progress(2) + kEnd,
       Entry("X.ZIP") + Entry("Y.ZIP")},
      {"empty area", "-", {}, kStart + kEnd, "-"},
      {"lower case, blank first, tab after the name, tab first",
       "a.zip        lower\r\n B.ZIP       blank first\r\nC.ZIP\tcomment\r\n\tD.ZIP tab first\r\n",
       {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP"},
       kStart + Progress(1) + New("B.ZIP") + Progress(2) + New("C.ZIP") + Progress(3) + Progress(4) + kEnd,
       "a.zip        lower\r\n B.ZIP       blank first\r\nC.ZIP\tcomment\r\n\tD.ZIP tab first\r\n" +
           Entry("B.ZIP") + Entry("C.ZIP")},
      {"lower-case host names", "-", {"game.zip", "Tool.Arj"},
       kStart + kCreating + New("GAME.ZIP") + Progress(1) + New("TOOL.ARJ") + Progress(2) + kEnd,
       Entry("GAME.ZIP") + Entry("TOOL.ARJ")},
      {"last line without line end", "A.ZIP        Old", {"A.ZIP", "B.ZIP"},
       kStart + Progress(1) + New("B.ZIP") + Progress(2) + kEnd,
       "A.ZIP        Old\r\n" + Entry("B.ZIP")},
      {"host line ends", "A.ZIP        Old\nC.ZIP        Old\n", {"A.ZIP", "B.ZIP", "C.ZIP"},
       kStart + Progress(1) + New("B.ZIP") + Progress(2) + Progress(3) + kEnd,
       "A.ZIP        Old\nC.ZIP        Old\n" + Entry("B.ZIP")},
      {"Ctrl-Z end mark", "A.ZIP        Old\r\n\x1A" "B.ZIP        behind the mark\r\n", {"A.ZIP", "B.ZIP"},
       kStart + Progress(1) + New("B.ZIP") + Progress(2) + kEnd, "A.ZIP        Old\r\n" + Entry("B.ZIP")},
      {"Ctrl-Z after a line without end", "A.ZIP        Old\x1A", {"B.ZIP"},
       kStart + New("B.ZIP") + Progress(1) + kEnd, "A.ZIP        Old\r\n" + Entry("B.ZIP")},
      {"empty listing", "", {"A.ZIP"}, kStart + New("A.ZIP") + Progress(1) + kEnd, Entry("A.ZIP")},
  };
  for (const Case& c : cases) {
    KestoInstall kesto;
    kesto.Config("EXCLUDE FILES.BBS\r\nMISSINGTXT None\r\n");
    if (c.listing != "-") kesto.Listing(c.listing);
    for (const std::string& f : c.files) kesto.Put(f);
    RunResult r = kesto.Run();
    EXPECT_EQ(r.exit_code, 0) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    if (c.after == "-") {
      EXPECT_FALSE(Exists(kesto.InArea("FILES.BBS"))) << c.what;
    } else {
      EXPECT_EQ(kesto.Listing(), c.after) << c.what;
    }
  }
}

TEST_F(KestoImport, EveryFileExcludedLeavesTheListingAlone) {
  kesto_.Config("EXCLUDE FILES.BBS\r\nEXCLUDE A.ZIP\r\nEXCLUDE b.zip\r\n");
  kesto_.Put("A.ZIP");
  kesto_.Put("b.zip");
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.out, kStart + kEnd);
  EXPECT_FALSE(Exists(kesto_.InArea("FILES.BBS")));
  // A listing that cannot even be read is never opened.
  ASSERT_EQ(::mkdir(kesto_.InArea("FILES.BBS").c_str(), 0755), 0);
  EXPECT_EQ(kesto_.Run().out, kStart + kEnd);
}

TEST_F(KestoImport, TheListingIsAFileOfTheArea) {
  kesto_.Config("MISSINGTXT None\r\n");
  kesto_.Listing("A.ZIP        Old\r\n");
  kesto_.Put("A.ZIP");
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.out, kStart + Progress(1) + New("FILES.BBS") + Progress(2) + kEnd);
  EXPECT_EQ(kesto_.Listing(), "A.ZIP        Old\r\n" + Entry("FILES.BBS"));
}

TEST_F(KestoImport, HiddenFilesAndDirectoriesAreNeverListed) {
  kesto_.Put(".hidden.zip");
  ASSERT_EQ(::mkdir(kesto_.InArea("SUBDIR").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("SUBDIR", kesto_.InArea("DIRLINK").c_str()), 0);
  ASSERT_EQ(::symlink("gone", kesto_.InArea("DANGLING").c_str()), 0);
  kesto_.Put("REAL.ZIP");
  ASSERT_EQ(::symlink("REAL.ZIP", kesto_.InArea("LINK.ZIP").c_str()), 0);
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.out, kStart + kCreating + New("LINK.ZIP") + Progress(1) + New("REAL.ZIP") + Progress(2) + kEnd);
}

TEST_F(KestoImport, Descriptions) {
  std::string sixty, fifty_lines;
  for (int i = 1; i <= 60; ++i) {
    std::string line = "Line " + std::to_string(i) + (i == 7 ? std::string(100, '+') : "");
    sixty += line + "\r\n";
    if (i == 1) fifty_lines += Entry("FIFTY.ZIP", line);
    else if (i <= 50) fifty_lines += Blanks(34) + line.substr(0, 79) + "\r\n";
  }
  struct Case {
    const char* name;
    std::string diz, entry;
  } cases[] = {
      {"ONE.ZIP", "Just one line\r\n", Entry("ONE.ZIP", "Just one line")},
      {"THREE.ZIP", "First\r\n  second\r\nthird", Entry("THREE.ZIP", "First") + Blanks(34) + "  second\r\n" + Blanks(34) + "third\r\n"},
      {"FIFTY.ZIP", sixty, fifty_lines},
      {"HOSTEND.ZIP", "Unix\nline ends\n", Entry("HOSTEND.ZIP", "Unix") + Blanks(34) + "line ends\r\n"},
      {"EMPTY1.ZIP", "\r\n", Entry("EMPTY1.ZIP", "")},  // one empty line is a description
      {"EMPTY.ZIP", "", Entry("EMPTY.ZIP")},
      {"CTRLZ.ZIP", "\x1A" "hidden\r\n", Entry("CTRLZ.ZIP")},
  };
  std::string expected;
  for (const Case& c : cases) {
    ASSERT_ZIPPED(kesto_.Zip(c.name, c.diz));
  }
  // The directory search reports the names in ascending order.
  const char* order[] = {"CTRLZ.ZIP", "EMPTY.ZIP", "EMPTY1.ZIP", "FIFTY.ZIP", "HOSTEND.ZIP", "ONE.ZIP", "THREE.ZIP"};
  for (const char* name : order)
    for (const Case& c : cases)
      if (std::string(c.name) == name) expected += c.entry;
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(kesto_.Listing(), expected);
  EXPECT_TRUE(ListDir(kesto_.Work()).empty());  // FILE_ID.DIZ is gone again
}

TEST_F(KestoImport, LongNamesKeepABlankBeforeTheDescription) {
  const std::string names[] = {"TWELVE12.ZIP", "THIRTEEN.ZIP1", "a-long-host-name-for-an-archive.zip",
                               std::string(250, 'n')};
  for (const std::string& n : names) kesto_.Put(n);
  kesto_.Config("EXCLUDE FILES.BBS\r\nMISSINGTXT\r\n");
  kesto_.Run();
  const std::string first = kesto_.Listing();
  EXPECT_EQ(first, "A-LONG-HOST-NAME-FOR-AN-ARCHIVE.ZIP \r\n" + std::string(250, 'N') + " \r\n" +
                       "THIRTEEN.ZIP1 \r\nTWELVE12.ZIP \r\n");
  // Found again on the next run, also the name longer than 80 characters.
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.out, kStart + Progress(1) + Progress(2) + Progress(3) + Progress(4) + kEnd);
  EXPECT_EQ(kesto_.Listing(), first);
}

// The console shows control bytes of names as '?'.
TEST_F(KestoImport, NamesTheListingCannotHoldAreSkipped) {
  for (const char* name : {"MY GAME.ZIP", "TAB\tNAME.ZIP", "A.ZIP", "ESC\x1B.ZIP", "LINE\nFEED"}) kesto_.Put(name);
  for (int run = 0; run < 2; ++run) {
    RunResult r = kesto_.Run();
    const std::string created = run == 0 ? kCreating + New("A.ZIP") : "";
    EXPECT_EQ(r.out, kStart + created + Progress(1) + Prefixed("Skipped: ESC?.ZIP") +
                         Prefixed("Skipped: LINE?FEED") + Prefixed("Skipped: MY GAME.ZIP") +
                         Prefixed("Skipped: TAB?NAME.ZIP") + kEnd)
        << run;
    EXPECT_EQ(kesto_.Listing(), Entry("A.ZIP")) << run;
  }
}

TEST_F(KestoImport, ASecondRunAddsNothing) {
  ASSERT_ZIPPED(kesto_.Zip("desc.zip", "A described\r\narchive\r\n"));
  kesto_.Put("NoDesc.Zip", "PK but no archive");
  kesto_.Put("notes.txt");
  kesto_.Listing("Header of the area\r\n");
  kesto_.Run();
  const std::string first = kesto_.Listing();
  EXPECT_EQ(first, "Header of the area\r\n" + Entry("DESC.ZIP", "A described") + Blanks(34) + "archive\r\n" +
                       Entry("NODESC.ZIP") + Entry("NOTES.TXT"));
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.out, kStart + Progress(1) + Progress(2) + Progress(3) + kEnd);
  EXPECT_EQ(kesto_.Listing(), first);
}

TEST_F(KestoImport, AReadOnlyListingGetsNoEntries) {
  const std::string before = "A.ZIP        Old\r\n";
  kesto_.Listing(before, 0444);
  kesto_.Put("A.ZIP");
  kesto_.Put("B.ZIP");
  for (int run = 0; run < 2; ++run) {
    RunResult r = kesto_.Run();
    EXPECT_EQ(r.out, kStart + Progress(1) + New("B.ZIP") + Progress(2) + kEnd) << run;
    EXPECT_EQ(kesto_.Listing(), before) << run;
  }
}

TEST_F(KestoImport, WhatTheUnarchiverWritesFollowsTheNewLine) {
  kesto_.Put("A.ZIP", "PK\x03\x04");
  kesto_.Put("B.ZIP", "PK\x03\x04");
  const std::string script = kesto_.Root() + "/interpreter.sh";
  WriteFile(script, "#!/bin/sh\necho 'unarchiver output'\n", 0755);
  RunOptions options;
  options.set_env = {"COMSPEC=" + script};
  RunResult r = kesto_.Run({kesto_.Area()}, options);
  EXPECT_EQ(r.out, kStart + kCreating + New("A.ZIP") + "unarchiver output\n" + Progress(1) + New("B.ZIP") +
                       "unarchiver output\n" + Progress(2) + kEnd);
  EXPECT_EQ(kesto_.Listing(), Entry("A.ZIP") + Entry("B.ZIP"));
}

// Host files that differ only in case are one DOS name: the file that
// name opens gets the entry, the others are passed over by name, and
// neither a second run nor the clean-up changes the listing.
TEST_F(KestoImport, NamesThatDifferInCaseGetOneEntry) {
  kesto_.Config("EXCLUDE FILES.BBS\r\nMISSINGTXT None\r\nCLEANUP\r\n");
  for (const char* name : {"Game.zip", "GAME.zip", "game.zip"})
    ASSERT_ZIPPED(kesto_.Zip(name, std::string("from ") + name + "\r\n"));
  const std::string skipped = Prefixed("Skipped: GAME.zip") + Prefixed("Skipped: Game.zip");
  const std::string cleaning = "\r\n" + Prefixed("Cleaning") + Prefixed("Done");
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.out, kStart + skipped + kCreating + New("GAME.ZIP") + Progress(1) + cleaning);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(kesto_.Listing(), Entry("GAME.ZIP", "from game.zip"));
  r = kesto_.Run();
  EXPECT_EQ(r.out, kStart + skipped + Progress(1) + cleaning);
  EXPECT_EQ(kesto_.Listing(), Entry("GAME.ZIP", "from game.zip"));
}

// UTF-8 names keep their characters in the listing and are found again;
// a name in the code page is upper-cased by it.
TEST_F(KestoImport, Utf8NamesAreListedAsTheyAreAndFoundAgain) {
  kesto_.Config("EXCLUDE FILES.BBS\r\nEXCLUDE \xC3\xA9t\xC3\xA9.zip\r\nMISSINGTXT None\r\nCLEANUP\r\n");
  for (const char* name : {"b\xC3\xA4r.zip", "\xE2\x82\xACuro.zip", "b\x84r.arj", "\xC3\xA9t\xC3\xA9.zip"}) kesto_.Put(name);
  const std::string listing = Entry("B\x8eR.ARJ") + Entry("B\xC3\xA4R.ZIP") + Entry("\xE2\x82\xACURO.ZIP");
  const std::string cleaning = "\r\n" + Prefixed("Cleaning") + Prefixed("Done");
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.out, kStart + kCreating + New("B\x8eR.ARJ") + Progress(1) + New("B\xC3\xA4R.ZIP") + Progress(2) +
                       New("\xE2\x82\xACURO.ZIP") + Progress(3) + cleaning);
  EXPECT_EQ(kesto_.Listing(), listing);
  r = kesto_.Run();
  EXPECT_EQ(r.out, kStart + Progress(1) + Progress(2) + Progress(3) + cleaning);
  EXPECT_EQ(kesto_.Listing(), listing);
}

// Editors write a byte-order mark: it hides neither the first key of
// KESTO.CFG nor the first entry of the listing, nor the first line of a
// description.
TEST_F(KestoImport, AByteOrderMarkHidesNothing) {
  kesto_.Config("\xEF\xBB\xBF" "EXCLUDE FILES.BBS\r\nMISSINGTXT None\r\n");
  kesto_.Listing("\xEF\xBB\xBF" "A.ZIP        Old\r\n");
  kesto_.Put("A.ZIP");
  ASSERT_ZIPPED(kesto_.Zip("B.ZIP", "\xEF\xBB\xBF" "Described\r\n"));
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.out, kStart + Progress(1) + New("B.ZIP") + Progress(2) + kEnd);
  EXPECT_EQ(kesto_.Listing(), "\xEF\xBB\xBF" "A.ZIP        Old\r\n" + Entry("B.ZIP", "Described"));
}

// On the console a name's control bytes are '?'; the listing keeps them.
// The stand-in says nothing about an archive that simply has no
// description, and one line, with the name shown safely, about a broken
// one.
TEST_F(KestoImport, TheConsoleShowsNamesSafely) {
  kesto_.Put("DEL\x7F.ZIP", "PK\x03\x04 broken");
  ASSERT_TRUE(HaveProgram("zip")) << "zip is not installed (make deps)";
  TempDir src;
  WriteFile(src / "README", "no description here\r\n");
  RunOptions zip;
  zip.cwd = src.path();
  ASSERT_EQ(diz::testing::Run({"zip", "-q", "-X", kesto_.InArea("NODIZ.ZIP"), "README"}, zip).exit_code, 0);
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.out, kStart + kCreating + New("DEL?.ZIP") + Progress(1) + New("NODIZ.ZIP") + Progress(2) + kEnd);
  EXPECT_EQ(kesto_.Listing(), Entry("DEL\x7F.ZIP") + Entry("NODIZ.ZIP"));
  const std::string head = "PKUNZIP.EXE: cannot read ZIP archive " + kesto_.AreaPath() + "DEL?.ZIP: ";
  EXPECT_EQ(r.err.substr(0, head.size()), head) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.find('\x7F'), std::string::npos) << r.err;
}

TEST_F(KestoImport, AListingThatCanBeNeitherOpenedNorCreated) {
  kesto_.Config("CLEANUP\r\nEXCLUDE FILES.BBS\r\n");
  ASSERT_EQ(::mkdir(kesto_.InArea("FILES.BBS").c_str(), 0755), 0);
  kesto_.Put("A.ZIP");
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kStart + kCreating + Prefixed("Unable to create FILES.BBS ?"));
}

// The area is also the current directory: its lock, held from the lookup
// to the append, is the one the extraction takes again.
TEST_F(KestoImport, RunInsideTheAreaItself) {
  kesto_.Config("CLEANUP\r\nEXCLUDE FILES.BBS\r\nEXCLUDE FILES.NEW\r\n");
  ASSERT_ZIPPED(kesto_.Zip("A.ZIP", "Described\r\n"));
  RunOptions options;
  options.cwd = kesto_.Area();
  options.timeout_seconds = 10;
  RunResult r = kesto_.Run({"."}, options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(kesto_.Listing(), Entry("A.ZIP", "Described"));
  EXPECT_EQ(ListDir(kesto_.Area()), (std::vector<std::string>{"A.ZIP", "FILES.BBS"}));
}

// An unarchiver that the shell runs (COMSPEC names this script): $ARCHIVE
// is the archive's path, $AREA its directory; the script does what it
// likes and may write FILE_ID.DIZ into the current directory.
std::vector<std::string> ScriptedUnarchiver(KestoInstall& kesto, const std::string& script) {
  const std::string path = kesto.Root() + "/unarchiver.sh";
  WriteFile(path, "#!/bin/sh\nset -- $2\nARCHIVE=$6\nAREA=$(dirname \"$ARCHIVE\")\n" + script + "\n", 0755);
  return {"COMSPEC=" + path};
}

// While A.ZIP is taken out, somebody rewrites the listing in place, to the
// same size: its entry now names Y.ZIP. The append of A.ZIP is not taken
// for the only change, and Y.ZIP gets no second entry.
TEST_F(KestoImport, ARewriteOfTheListingToTheSameSizeIsSeen) {
  const std::string before = Entry("OLD.ZIP", "x"), rewritten = Entry("Y.ZIP", "x");
  ASSERT_EQ(before.size(), rewritten.size());
  kesto_.Listing(before);
  kesto_.Put("A.ZIP", "PK\x03\x04");
  kesto_.Put("Y.ZIP", "PK\x03\x04");
  RunOptions options;
  options.set_env = ScriptedUnarchiver(kesto_,
                                       "case \"$ARCHIVE\" in\n"
                                       "  */A.ZIP) sleep 0.05; printf 'Y.ZIP        x\\r\\n' 1<>\"$AREA/FILES.BBS\";"
                                       " printf 'About A\\r\\n' >FILE_ID.DIZ ;;\n"
                                       "  *) printf 'About Y\\r\\n' >FILE_ID.DIZ ;;\n"
                                       "esac");
  RunResult r = kesto_.Run({kesto_.Area()}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kStart + New("A.ZIP") + Progress(1) + Progress(2) + kEnd);
  EXPECT_EQ(kesto_.Listing(), rewritten + Entry("A.ZIP", "About A"));
}

// gleano run inside the area makes its work file there while its
// unarchiver runs. A kesto of the area that found the name meanwhile looks
// again under the area's lock, when the work file is gone: no entry, and
// no message.
TEST_F(KestoImport, AnotherRunsWorkFileIsNeverListed) {
  kesto_.Config("EXCLUDE FILES.BBS\r\nEXCLUDE GLEANO.TXT\r\nMISSINGTXT None\r\n");
  kesto_.Listing("");
  kesto_.Put("G.ZIP", "PK\x03\x04");
  const std::string ready = kesto_.Root() + "/ready";
  RunOptions in_area;
  in_area.cwd = kesto_.Area();
  in_area.set_env = ScriptedUnarchiver(
      kesto_, "printf 'About G\\r\\n' >FILE_ID.DIZ; : >'" + ready + "'; sleep 1");
  auto gleano = std::async(std::launch::async,
                           [&] { return diz::testing::Run({BinPath("gleano"), kesto_.InArea("*.*")}, in_area); });
  for (int i = 0; i < 1000 && !Exists(ready); ++i) ::usleep(10000);
  ASSERT_TRUE(Exists(ready)) << "the unarchiver never ran";
  ASSERT_TRUE(Exists(kesto_.InArea("FILE_ID.DIZ")));
  RunResult r = kesto_.Run();
  RunResult g = gleano.get();
  EXPECT_EQ(g.exit_code, 0) << g.out;
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kStart + New("G.ZIP") + Progress(1) + kEnd);
  EXPECT_EQ(kesto_.Listing(), Entry("G.ZIP"));
  EXPECT_EQ(ReadFile(kesto_.InArea("GLEANO.TXT")),
            "\r\nExtract of: " + kesto_.InArea("*.*") + "\r\n\r\n" + ReportEntry("G.ZIP", {"About G"}));
}

}  // namespace
}  // namespace diz::testing
