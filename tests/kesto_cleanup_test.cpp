// kesto end to end: the clean-up pass (CLEANUP in KESTO.CFG).
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/testing_area.h"

namespace diz::testing {
namespace {

// An area whose files are all excluded from the import, so that only the
// clean-up changes the listing.
class KestoCleanup : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each TEST_F, so a configuration or file that one test
  // changes does not reach the next. The constructor only sets the starting state, and a test may
  // call Config again before its run.
  KestoCleanup() {
    kesto_.Config(
        "CLEANUP\r\nEXCLUDE FILES.BBS\r\nEXCLUDE FILES.NEW\r\nEXCLUDE KEPT.ZIP\r\n"
        "EXCLUDE LOWER.ZIP\r\nEXCLUDE EXCL.ZIP\r\n");
    kesto_.Put("KEPT.ZIP");
    // Stored in lower case while the EXCLUDE line says LOWER.ZIP, so the tests also depend on
    // names matching regardless of case.
    kesto_.Put("lower.zip");
    kesto_.Put("EXCL.ZIP");
    // Neither this file nor SUBDIR has an EXCLUDE line. Output() expects no "New:" line for them,
    // so the import has to pass over hidden files and directories by itself.
    kesto_.Put(".HIDDEN");
    ::mkdir(kesto_.InArea("SUBDIR").c_str(), 0755);
  }

  // Builds the complete expected output of a run that imports nothing. The names must be given in
  // listing order and in the form the program prints them; an empty list leaves the "Cleaning"
  // heading directly followed by "Done".
  static std::string Output(const std::vector<std::string>& removed) {
    std::string out = Banner() + Prefixed("Importing") + "\r\n" + Prefixed("Cleaning");
    for (const std::string& name : removed) out += Prefixed("Removed: " + name);
    return out + Prefixed("Done");
  }

  KestoInstall kesto_;
};

// Each case gives a listing, the exact bytes expected after the clean-up, and the names reported.
// A name runs to the first space and is reported in upper case: "!Read this" gives "!READ". A tab
// does not end it, so "KEPT.ZIP\tdesc" is looked up as one name, not found, and shown as
// "KEPT.ZIP?DESC".
TEST_F(KestoCleanup, Listings) {
  struct Case {
    const char* what;
    // Kept lines come out ending in CR LF even if they had a bare LF or no line end, and text from
    // a Ctrl-Z onwards is dropped, so the two can differ although no entry is removed.
    std::string before, after;
    std::vector<std::string> removed;
  } cases[] = {
      {"removed entry with its continuation lines", "GONE.ZIP     x\r\n" + Blanks(34) + "more\r\n   also\r\nKEPT.ZIP     y\r\n",
       "KEPT.ZIP     y\r\n", {"GONE.ZIP"}},
      {"followed by an empty line", "GONE.ZIP     x\r\n   c\r\n\r\nKEPT.ZIP     y\r\n", "\r\nKEPT.ZIP     y\r\n", {"GONE.ZIP"}},
      {"followed by a tab line", "GONE.ZIP     x\r\n\tTab line\r\n   kept: no entry before it\r\n",
       "\tTab line\r\n   kept: no entry before it\r\n", {"GONE.ZIP"}},
      // A line of the byte 0xFF is a line like any other, also when it
      // is the one read ahead after a removed entry.
      {"followed by a 0xFF line", "GONE.ZIP     x\r\n\xFF\r\nKEPT.ZIP     y\r\n\xFF\r\n",
       "\xFF\r\nKEPT.ZIP     y\r\n\xFF\r\n", {"GONE.ZIP"}},
      {"followed by continuation lines and a 0xFF line", "GONE.ZIP     x\r\n   c\r\n\xFF\r\n\r\nKEPT.ZIP\r\n",
       "\xFF\r\n\r\nKEPT.ZIP\r\n", {"GONE.ZIP"}},
      {"followed by a 0xFF line at the end", "KEPT.ZIP     y\r\nGONE.ZIP     x\r\n\xFF", "KEPT.ZIP     y\r\n\xFF\r\n",
       {"GONE.ZIP"}},
      {"followed by another removed entry", "GONE1.ZIP    a\r\nGONE2.ZIP    b\r\n   c\r\nKEPT.ZIP\r\n", "KEPT.ZIP\r\n",
       {"GONE1.ZIP", "GONE2.ZIP"}},
      {"at the end", "KEPT.ZIP     y\r\nGONE.ZIP     x\r\n   cont\r\n", "KEPT.ZIP     y\r\n", {"GONE.ZIP"}},
      {"at the end without line end", "KEPT.ZIP     y\r\nGONE.ZIP     x", "KEPT.ZIP     y\r\n", {"GONE.ZIP"}},
      {"headers with = and !", "==== The area ====\r\n!Read this\r\n-- dashes --\r\nKEPT.ZIP\r\n",
       "-- dashes --\r\nKEPT.ZIP\r\n", {"====", "!READ"}},
      {"lines that are never tested", "gone.zip lower\r\n-GONE.ZIP\r\n\tGONE.ZIP\r\n\x80GONE\r\n(GONE)\r\n[GONE]\r\n~GONE\r\n",
       "gone.zip lower\r\n-GONE.ZIP\r\n\tGONE.ZIP\r\n\x80GONE\r\n(GONE)\r\n[GONE]\r\n~GONE\r\n", {}},
      {"continuation lines after a kept entry", "KEPT.ZIP     y\r\n   cont\r\n", "KEPT.ZIP     y\r\n   cont\r\n", {}},
      {"wildcards", "K*.ZIP       any\r\nKEPT.ZI?     one\r\nX*.ZIP       none\r\n", "K*.ZIP       any\r\nKEPT.ZI?     one\r\n",
       {"X*.ZIP"}},
      {"hidden files and directories count as missing", ".HIDDEN      x\r\nSUBDIR       y\r\n", "", {".HIDDEN", "SUBDIR"}},
      {"excluded but there", "EXCL.ZIP     kept\r\n", "EXCL.ZIP     kept\r\n", {}},
      {"lower-case host file", "LOWER.ZIP    y\r\n", "LOWER.ZIP    y\r\n", {}},
      {"a tab after the name", "KEPT.ZIP\tdesc\r\n", "", {"KEPT.ZIP?DESC"}},
      {"a name outside the area", "../KESTO.CFG\r\nSUBDIR/\r\n", "", {"../KESTO.CFG", "SUBDIR/"}},
      {"Ctrl-Z", "KEPT.ZIP     y\r\n\x1AGONE.ZIP\r\n", "KEPT.ZIP     y\r\n", {}},
      {"last line without line end", "KEPT.ZIP     y", "KEPT.ZIP     y\r\n", {}},
      {"host line ends", "GONE.ZIP     x\n   c\nKEPT.ZIP     y\n", "KEPT.ZIP     y\r\n", {"GONE.ZIP"}},
      {"empty listing", "", "", {}},
  };
  // The cases share one installation, so a copy left behind by one case would still be there for
  // the next; the last check in the loop rules that out.
  for (const Case& c : cases) {
    kesto_.Listing(c.before);
    RunResult r = kesto_.Run();
    EXPECT_EQ(r.exit_code, 0) << c.what;
    EXPECT_EQ(r.out, Output(c.removed)) << c.what;
    EXPECT_EQ(kesto_.Listing(), c.after) << c.what;
    EXPECT_FALSE(Exists(kesto_.InArea("FILES.NEW"))) << c.what;
  }
}

// With CLEANUP set but no listing, the pass must create neither the listing nor its copy.
TEST_F(KestoCleanup, WithoutAListingOnlyTheHeadingIsShown) {
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.out, Output({}));
  EXPECT_FALSE(Exists(kesto_.InArea("FILES.BBS")));
  EXPECT_FALSE(Exists(kesto_.InArea("FILES.NEW")));
}

TEST_F(KestoCleanup, ImportThenCleanUp) {
  // Replaces the fixture's configuration: without the EXCLUDE lines for the archives, they become
  // candidates for import.
  kesto_.Config("CLEANUP\r\nEXCLUDE FILES.BBS\r\nMISSINGTXT New\r\n");
  kesto_.Listing("GONE.ZIP     old\r\n   more\r\nKEPT.ZIP     y\r\n");
  RunResult r = kesto_.Run();
  // Progress counts listed files too: EXCL.ZIP is 1, KEPT.ZIP is 2 without a "New:" line, and
  // LOWER.ZIP is 3. The clean-up starts after the import, so it works on a listing that already
  // holds the appended entries.
  EXPECT_EQ(r.out, Banner() + Prefixed("Importing") + Prefixed("New: EXCL.ZIP") + Progress(1) + Progress(2) +
                       Prefixed("New: LOWER.ZIP") + Progress(3) + "\r\n" + Prefixed("Cleaning") +
                       Prefixed("Removed: GONE.ZIP") + Prefixed("Done"));
  // EXCL.ZIP sorts first; KEPT.ZIP was listed already.
  EXPECT_EQ(kesto_.Listing(), "KEPT.ZIP     y\r\nEXCL.ZIP     New\r\nLOWER.ZIP    New\r\n");
}

TEST_F(KestoCleanup, TheCleanedListingKeepsItsModeAndHostName) {
  WriteFile(kesto_.InArea("files.bbs"), "GONE.ZIP     x\r\nKEPT.ZIP     y\r\n", 0640);
  // A leftover copy must be overwritten, not appended to, or its text would turn up in the cleaned
  // listing.
  WriteFile(kesto_.InArea("FILES.NEW"), "left over from before\r\n");
  RunResult r = kesto_.Run();
  EXPECT_EQ(r.out, Output({"GONE.ZIP"}));
  EXPECT_EQ(ReadFile(kesto_.InArea("files.bbs")), "KEPT.ZIP     y\r\n");
  EXPECT_FALSE(Exists(kesto_.InArea("FILES.BBS")));
  EXPECT_FALSE(Exists(kesto_.InArea("FILES.NEW")));
  struct stat st;
  ASSERT_EQ(::stat(kesto_.InArea("files.bbs").c_str(), &st), 0);
  // The mask drops the file type bits of st_mode, leaving the permission bits to compare.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The cleaned copy is still written and the removal still reported, but the copy stays in
// FILES.NEW and the listing keeps its old text.
TEST_F(KestoCleanup, AReadOnlyListingIsNotReplaced) {
  const std::string before = "GONE.ZIP     x\r\nKEPT.ZIP     y\r\n";
  kesto_.Listing(before, 0444);
  // The second run starts with the first run's FILES.NEW in place. It must give the same result,
  // with GONE.ZIP reported again because the listing still names it.
  for (int run = 0; run < 2; ++run) {
    RunResult r = kesto_.Run();
    EXPECT_EQ(r.out, Output({"GONE.ZIP"})) << run;
    EXPECT_EQ(kesto_.Listing(), before) << run;
    EXPECT_EQ(ReadFile(kesto_.InArea("FILES.NEW")), "KEPT.ZIP     y\r\n") << run;
  }
}

TEST_F(KestoCleanup, ACopyThatCannotBeCreatedLeavesTheListingAlone) {
  const std::string before = "GONE.ZIP     x\r\n";
  for (const char* what : {"directory", "read-only"}) {
    // A fresh installation for each obstacle, since both put something different at the name
    // FILES.NEW.
    KestoInstall kesto;
    kesto.Config("CLEANUP\r\nEXCLUDE FILES.BBS\r\nEXCLUDE FILES.NEW\r\n");
    kesto.Listing(before);
    if (std::string(what) == "directory") {
      ASSERT_EQ(::mkdir(kesto.InArea("FILES.NEW").c_str(), 0755), 0);
    } else {
      WriteFile(kesto.InArea("FILES.NEW"), "old copy\r\n", 0444);
    }
    RunResult r = kesto.Run();
    // No "Removed:" line is expected although GONE.ZIP does not exist: without a copy to write to,
    // the pass reports no entry and goes on to "Done".
    EXPECT_EQ(r.out, Banner() + Prefixed("Importing") + "\r\n" + Prefixed("Cleaning") + Prefixed("Done")) << what;
    EXPECT_EQ(kesto.Listing(), before) << what;
  }
}

TEST_F(KestoCleanup, AFailedRenameLeavesTheListingAsItWas) {
  const std::string before = "GONE.ZIP     x\r\nKEPT.ZIP     y\r\n";
  kesto_.Listing(before);
  // A mount point cannot be renamed over: the rename fails with EBUSY.
  const std::string listing = kesto_.InArea("FILES.BBS");
  // Binding the file onto itself makes its path a mount point while its content stays readable
  // there, so the run gets as far as the rename.
  if (::mount(listing.c_str(), listing.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount (needs root): no way to make the rename fail";
  RunResult r = kesto_.Run();
  ::umount(listing.c_str());
  // A failed rename is not an error for the exit code. The copy was complete by then, so FILES.NEW
  // keeps the cleaned text beside the untouched listing.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, Output({"GONE.ZIP"}));
  EXPECT_EQ(kesto_.Listing(), before);
  EXPECT_EQ(ReadFile(kesto_.InArea("FILES.NEW")), "KEPT.ZIP     y\r\n");
}

}  // namespace
}  // namespace diz::testing
