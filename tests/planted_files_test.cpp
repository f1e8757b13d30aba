// Files that somebody who can write into an upload directory or the current
// directory plants there: links, FIFOs, devices, programs of an
// unarchiver's name. Nothing outside the area is read or written through
// them, and no run hangs.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/testing_area.h"

namespace diz::testing {
namespace {

// Expected output is put together from the support helpers and compared as a whole, so one extra,
// missing or reordered message fails a case. This part is shared by both outcomes below.
const std::string kStart = Banner() + Prefixed("Importing");
// A refused listing ends the run at once: no "New:", "Cleaning" or "Done" line follows, so A.ZIP,
// which is in the area, is not imported.
const std::string kRefused = kStart + Prefixed("Creating new FILES.BBS") + Prefixed("Unable to create FILES.BBS ?");
// The full run adds the one archive first and cleans afterwards. The "Removed" line can appear
// only if the old listing was really read, since GONE.ZIP exists nowhere but in its text.
const std::string kFollowed = kStart + Prefixed("New: A.ZIP") + Progress(1) + "\r\n" + Prefixed("Cleaning") +
                              Prefixed("Removed: GONE.ZIP") + Prefixed("Done");
// An entry for a file that is not in the area, so CLEANUP has something to take out. The name is
// padded to 13 columns: 8 characters and 5 blanks.
const std::string kGone = "GONE.ZIP     x\r\n";
// What a followed listing holds at the end: the GONE.ZIP entry is out, and A.ZIP has the
// MISSINGTXT word in place of a description.
const std::string kEntryA = "A.ZIP        None\r\n";
constexpr const char* kAbsent = "<absent>";

// Stands for "another user". It has to differ from the user running the tests, and is passed as
// both owner and group.
constexpr uid_t kNobody = 65534;

// What a path holds: its text, "-> target" for a link, or kAbsent.
std::string StateOf(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself. With stat, a dangling link would count as absent and a good
  // one would show its target's text, and the cases could not tell whether a link was left in
  // place.
  if (lstat(path.c_str(), &st) != 0) return kAbsent;
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    // readlink does not end the text with a NUL, so its length comes from n. A failed call (-1)
    // gives the bare "-> ".
    return "-> " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  // Only a regular file is opened. Reading a FIFO here would block the test itself, and a
  // directory has no text to give.
  if (S_ISREG(st.st_mode)) return ReadFile(path);
  return "<not a file>";
}

// An installation with a directory beside the area that nothing may touch.
struct Planted {
  Planted() {
    // The listing and its copy are excluded so that they are not taken for uploads themselves.
    // CLEANUP and the MISSINGTXT word produce the "Removed" line and the "None" entry that the
    // expected texts rely on.
    kesto.Config("EXCLUDE FILES.BBS\r\nEXCLUDE FILES.NEW\r\nCLEANUP\r\nMISSINGTXT None\r\n");
    ::mkdir(Outside().c_str(), 0755);
  }
  std::string Outside() const { return kesto.Root() + "/outside"; }
  std::string Out(const char* name) const { return Outside() + "/" + name; }
  // A link in the area, owned by this user or by another one.
  void Link(const std::string& target, const char* name, bool ours) {
    // A failed ASSERT leaves this function only. The calling lambda and the test go on, with the
    // failure already recorded.
    ASSERT_EQ(symlink(target.c_str(), kesto.InArea(name).c_str()), 0);
    if (!ours) {
      // lchown changes the owner of the link. chown would follow it and give the target away
      // instead, or fail on a dangling link.
      ASSERT_EQ(lchown(kesto.InArea(name).c_str(), kNobody, kNobody), 0);
    }
  }
  KestoInstall kesto;
};

TEST(PlantedFiles, LinksAndOddFilesInTheArea) {
  const bool root = geteuid() == 0;  // only root can give a link another owner
  struct Case {
    const char* what;
    std::function<void(Planted&)> plant;
    // Also decides the expected exit code: 1 when the text ends in the refusal, otherwise 0.
    std::string out;
    // The root is known only at run time, so a target inside the outside directory is written "->
    // OUT/name" and replaced before comparing. Paths left out of the map are not checked.
    std::map<std::string, std::string> after;  // root-relative path: state
    bool could_hang = false;                    // then it must end within a second
  } cases[] = {
      {"our listing link to a file outside: the file is the listing, the link stays",
       [](Planted& t) {
         WriteFile(t.Out("FILES.BBS"), kGone);
         t.Link(t.Out("FILES.BBS"), "FILES.BBS", true);
       },
       kFollowed,
       {{"outside/FILES.BBS", kEntryA}, {"area/FILES.BBS", "-> " + std::string("OUT/FILES.BBS")},
        {"outside/FILES.NEW", kAbsent}, {"area/FILES.NEW", kAbsent}}},
      {"their listing link to a file outside",
       [](Planted& t) {
         // The same files as in the case before, but the link has another owner. The file it leads
         // to is still ours, so the refusal can rest only on who owns the link.
         WriteFile(t.Out("FILES.BBS"), kGone);
         t.Link(t.Out("FILES.BBS"), "FILES.BBS", false);
       },
       kRefused,
       {{"outside/FILES.BBS", kGone}, {"area/FILES.BBS", "-> OUT/FILES.BBS"}}},
      {"our dangling listing link",
       [](Planted& t) { t.Link(t.Out("NEW.BBS"), "FILES.BBS", true); },
       kRefused,
       {{"outside/NEW.BBS", kAbsent}}},
      {"their dangling listing link",
       [](Planted& t) { t.Link(t.Out("NEW.BBS"), "FILES.BBS", false); },
       kRefused,
       {{"outside/NEW.BBS", kAbsent}}},
      {"our listing link to a full device",
       [](Planted& t) { t.Link("/dev/full", "FILES.BBS", true); },
       kRefused,
       {{"area/FILES.BBS", "-> /dev/full"}}},
      {"our listing link to a directory",
       [](Planted& t) { t.Link(t.Outside(), "FILES.BBS", true); },
       kRefused,
       {}},
      {"a FIFO as the listing",
       [](Planted& t) { ASSERT_EQ(mkfifo(t.kesto.InArea("FILES.BBS").c_str(), 0644), 0); },
       kRefused,
       {},
       true},
      {"our listing link to an endless device",
       [](Planted& t) { t.Link("/dev/zero", "FILES.BBS", true); },
       kRefused,
       {},
       true},
      {"our copy link to a file outside: removed, not followed",
       [](Planted& t) {
         // The entry to remove gives the cleaning a change to make, so the planted FILES.NEW is in
         // its way. "keep" must survive in the target while the listing itself still comes out
         // cleaned.
         t.kesto.Listing(kGone);
         WriteFile(t.Out("precious"), "keep");
         t.Link(t.Out("precious"), "FILES.NEW", true);
       },
       kFollowed,
       {{"area/FILES.BBS", kEntryA}, {"area/FILES.NEW", kAbsent}, {"outside/precious", "keep"}}},
      {"their copy link to a file outside",
       [](Planted& t) {
         t.kesto.Listing(kGone);
         WriteFile(t.Out("precious"), "keep");
         t.Link(t.Out("precious"), "FILES.NEW", false);
       },
       kFollowed,
       {{"area/FILES.BBS", kEntryA}, {"area/FILES.NEW", kAbsent}, {"outside/precious", "keep"}}},
      {"our copy link to a full device",
       [](Planted& t) {
         // Writes to /dev/full fail for lack of space. A copy written through the link could not
         // succeed, so a cleaned listing shows that the link was replaced by a real file.
         t.kesto.Listing(kGone);
         t.Link("/dev/full", "FILES.NEW", true);
       },
       kFollowed,
       {{"area/FILES.BBS", kEntryA}, {"area/FILES.NEW", kAbsent}}},
  };
  for (const Case& c : cases) {
    // The owner is found by the word "their" in the description. A new case that calls Link with
    // ours set to false must have that word in its text, or it will fail without root.
    if (!root && std::string(c.what).find("their") != std::string::npos) continue;
    // A new installation for each case, so nothing planted earlier is left over.
    Planted t;
    c.plant(t);
    t.kesto.Put("A.ZIP");
    const auto started = std::chrono::steady_clock::now();
    RunOptions options;
    // Ends a run that hangs, so that the test can report it. The cases that could hang are held to
    // the much tighter limit of one second below.
    options.timeout_seconds = 10;
    RunResult r = t.kesto.Run({t.kesto.Area()}, options);
    const auto took = std::chrono::steady_clock::now() - started;
    if (c.could_hang) {
      EXPECT_LT(took, std::chrono::seconds(1)) << c.what;
    }
    // A listing that cannot be opened is a run that failed.
    EXPECT_EQ(r.exit_code, c.out.ends_with("Unable to create FILES.BBS ?\r\n") ? 1 : 0) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    for (const auto& [path, state] : c.after) {
      std::string expected = state;
      // substr(6) drops "-> OUT" and keeps the slash: "-> OUT/FILES.BBS" gives "/FILES.BBS", which
      // is joined to the real outside directory.
      if (expected.starts_with("-> OUT/")) expected = "-> " + t.Outside() + expected.substr(6);
      EXPECT_EQ(StateOf(t.kesto.Root() + "/" + path), expected) << c.what << ": " << path;
    }
  }
  // Skipping comes last, so the cases that need no root have run by now and their failures still
  // count.
  if (!root) GTEST_SKIP() << "links of another owner need root; those cases did not run";
}

TEST(PlantedFiles, AConfigurationThatIsAFifoIsOneThatCannotBeOpened) {
  KestoInstall kesto;
  ::unlink((kesto.HomeDir() + "KESTO.CFG").c_str());
  // mkfifo fails if the name exists, which is why the ordinary configuration is unlinked first.
  // Opening a FIFO to read normally blocks until somebody opens it to write, and nobody does here.
  ASSERT_EQ(mkfifo((kesto.HomeDir() + "KESTO.CFG").c_str(), 0644), 0);
  RunOptions options;
  options.timeout_seconds = 10;
  RunResult r = kesto.Run({kesto.Area()}, options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, Banner() + "Could not open " + kesto.HomeDir() + "KESTO.CFG\r\n");
}

// A work file that is a link to a read-only file is removed, never read:
// its text would become the description of an archive that has none.
TEST(PlantedFiles, AWorkFileLinkIsNeverReadAsADescription) {
  Planted t;
  KestoInstall& kesto = t.kesto;
  auto Out = [&](const char* name) { return t.Out(name); };
  WriteFile(Out("secret"), "SECRET TEXT\r\n", 0444);
  // The file begins like a ZIP but has nothing to unpack. No real FILE_ID.DIZ can appear, so the
  // planted one is the only text that could end up in the listing.
  kesto.Put("BAD.ZIP", "PK\x03\x04 no archive behind the mark");
  kesto.Config("EXCLUDE FILES.BBS\r\nMISSINGTXT None\r\n");
  const std::string work_file = kesto.Work() + "/FILE_ID.DIZ";
  ASSERT_EQ(symlink(Out("secret").c_str(), work_file.c_str()), 0);
  RunResult r = kesto.Run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(kesto.Listing(), "BAD.ZIP      None\r\n");
  EXPECT_FALSE(Exists(work_file));

  // Planted again for the second program. symlink fails on an existing name, so this line also
  // stops the test if the first run left the link behind.
  ASSERT_EQ(symlink(Out("secret").c_str(), work_file.c_str()), 0);
  RunOptions in_work;
  // gleano writes its report into the current directory, and the planted link has to be there too.
  in_work.cwd = kesto.Work();
  r = diz::testing::Run({BinPath("gleano"), kesto.InArea("*.ZIP")}, in_work);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadFile(kesto.Work() + "/GLEANO.TXT"),
            "\r\nExtract of: " + kesto.InArea("*.ZIP") + "\r\n\r\n" +
                ReportEntry("BAD.ZIP", {"* FILE_ID.DIZ NOT FOUND *"}));
  EXPECT_FALSE(Exists(work_file));
  EXPECT_EQ(ReadFile(Out("secret")), "SECRET TEXT\r\n");
}

// A program of an unarchiver's name in the current directory never runs,
// whatever empty or relative elements PATH holds.
TEST(PlantedFiles, AProgramPlantedInTheCurrentDirectoryNeverRuns) {
  Planted t;
  KestoInstall& kesto = t.kesto;
  auto Out = [&](const char* name) { return t.Out(name); };
  kesto.Config("EXCLUDE FILES.BBS\r\nMISSINGTXT None\r\n");
  ASSERT_ZIPPED(kesto.Zip("A.ZIP", "The real description\r\n"));
  const std::string marker = Out("planted-ran");
  // The script would leave two traces: its own text as the work file, which would reach the
  // listing, and the marker outside the area, which shows that it ran even if its text was not
  // used.
  WriteFile(kesto.Work() + "/PKUNZIP.EXE",
            "#!/bin/sh\necho PLANTED > FILE_ID.DIZ\n: > '" + marker + "'\n", 0755);
  // An empty element of PATH means the current directory, whether it comes from a colon at the
  // start, at the end or doubled in the middle. "." and "./" say the same openly, and the last
  // value is empty altogether.
  for (const char* path : {"PATH=/usr/local/bin:/usr/bin:/bin:", "PATH=:/usr/bin:/bin", "PATH=/usr/bin::/bin",
                           "PATH=.:/usr/bin:/bin", "PATH=/usr/bin:/bin:./", "PATH="}) {
    ::unlink(kesto.InArea("FILES.BBS").c_str());
    RunOptions options;
    options.set_env = {path};
    options.unset_env = {"COMSPEC"};
    RunResult r = kesto.Run({kesto.Area()}, options);
    EXPECT_EQ(r.exit_code, 0) << path;
    // The true text is expected for each PATH, the empty one included, so it is not enough that
    // the planted program stays unused: the archive must still be unpacked.
    EXPECT_EQ(kesto.Listing(), "A.ZIP        The real description\r\n") << path;
    EXPECT_FALSE(Exists(marker)) << path;
  }
}

// GLEANO.TXT is written into the current directory, which may be one that
// everybody can write (/tmp). A link there is followed only when every link
// on the way is ours or root's and it ends at a regular file, and in a
// sticky directory that others can write, a file of another user is never
// written either; the file and what a link leads to stay as they were.
TEST(PlantedFiles, TheReportInASharedDirectoryIsNeverWrittenForAnotherUser) {
  // Skips the whole test, unlike the first one: most cases here depend on giving files to another
  // user.
  if (geteuid() != 0) GTEST_SKIP() << "files of another owner need root; this test did not run";
  const std::string kCouldNot = Prefixed("Could not create GLEANO.TXT");
  struct Case {
    const char* what;
    const char* dir;  // "shared": mode 1777; "open": 0777, not sticky
    std::function<void(Planted&, const std::string& report)> plant;
    bool written;
    std::map<std::string, std::string> after;  // root-relative path: state
  } cases[] = {
      {"their link to our file", "shared",
       [](Planted& t, const std::string& report) {
         ASSERT_EQ(symlink(t.Out("target").c_str(), report.c_str()), 0);
         ASSERT_EQ(lchown(report.c_str(), kNobody, kNobody), 0);
       },
       false, {{"outside/target", "TARGET\r\n"}, {"shared/GLEANO.TXT", "-> OUT/target"}}},
      {"their plain file", "shared",
       [](Planted&, const std::string& report) {
         WriteFile(report, "THEIRS\r\n", 0666);
         ASSERT_EQ(chown(report.c_str(), kNobody, kNobody), 0);
       },
       false, {{"shared/GLEANO.TXT", "THEIRS\r\n"}}},
      {"our link through their link", "shared",
       [](Planted& t, const std::string& report) {
         // The chain is report, hop, target. Its first link and the file at its end are ours and
         // only the middle link is not, so checking just the two ends would miss it.
         ASSERT_EQ(symlink(t.Out("target").c_str(), t.Out("hop").c_str()), 0);
         ASSERT_EQ(lchown(t.Out("hop").c_str(), kNobody, kNobody), 0);
         ASSERT_EQ(symlink(t.Out("hop").c_str(), report.c_str()), 0);
       },
       false, {{"outside/target", "TARGET\r\n"}}},
      {"our link to their file in the shared directory", "shared",
       [](Planted&, const std::string& report) {
         const std::string theirs = report.substr(0, report.rfind('/')) + "/theirs";
         WriteFile(theirs, "THEIRS\r\n", 0666);
         ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
         // A relative target is resolved from the directory of the link, so this leads to the file
         // beside it. The link is ours; only the owner of the file calls for the refusal.
         ASSERT_EQ(symlink("theirs", report.c_str()), 0);
       },
       false, {{"shared/theirs", "THEIRS\r\n"}}},
      {"our dangling link", "shared",
       [](Planted& t, const std::string& report) { ASSERT_EQ(symlink(t.Out("none").c_str(), report.c_str()), 0); },
       false, {{"outside/none", kAbsent}}},
      {"our link to a device", "shared",
       [](Planted&, const std::string& report) { ASSERT_EQ(symlink("/dev/full", report.c_str()), 0); }, false,
       {{"shared/GLEANO.TXT", "-> /dev/full"}}},
      {"our link to our file", "shared",
       [](Planted& t, const std::string& report) { ASSERT_EQ(symlink(t.Out("target").c_str(), report.c_str()), 0); },
       true, {{"shared/GLEANO.TXT", "-> OUT/target"}}},
      {"our own file", "shared", [](Planted&, const std::string& report) { WriteFile(report, "OLD\r\n"); }, true, {}},
      {"their file where the directory is not sticky", "open",
       [](Planted&, const std::string& report) {
         // The same file as in the "their plain file" case, but with the opposite result: without
         // the sticky bit its owner does not matter.
         WriteFile(report, "THEIRS\r\n", 0666);
         ASSERT_EQ(chown(report.c_str(), kNobody, kNobody), 0);
       },
       true, {}},
  };
  for (const Case& c : cases) {
    Planted t;
    const std::string dir = t.kesto.Root() + "/" + c.dir;
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    // mkdir's mode is reduced by the umask (0777 with 022 becomes 0755), so the exact bits are set
    // here. The leading 1 in 01777 is the sticky bit.
    ASSERT_EQ(::chmod(dir.c_str(), std::string(c.dir) == "shared" ? 01777 : 0777), 0);
    // Made before planting, since several cases link to it. "none" is not made, which keeps that
    // link dangling.
    WriteFile(t.Out("target"), "TARGET\r\n");
    const std::string report = dir + "/GLEANO.TXT";
    c.plant(t, report);
    RunOptions in_dir;
    in_dir.cwd = dir;
    // No archive is put into the area, so the mask finds nothing and a written report is just its
    // heading.
    const std::string mask = t.kesto.InArea("*.ZIP");
    RunResult r = diz::testing::Run({BinPath("gleano"), mask}, in_dir);
    // The exit code of the refusal is not this test's business.
    if (c.written) {
      EXPECT_EQ(r.exit_code, 0) << c.what;
      EXPECT_NE(r.out.find(Prefixed("GLEANO.TXT was created")), std::string::npos) << c.what << ": " << r.out;
      // Reads through the link where there is one, so for "our link to our file" this shows that
      // the report reached the target, while the state check below shows that the link stayed. The
      // exact match also proves that the old text is gone.
      EXPECT_EQ(ReadFile(report), "\r\nExtract of: " + mask + "\r\n\r\n") << c.what;
    } else {
      EXPECT_NE(r.out.find(kCouldNot), std::string::npos) << c.what << ": " << r.out;
      // The refusal must not be followed by a message of success.
      EXPECT_EQ(r.out.find("was created"), std::string::npos) << c.what << ": " << r.out;
    }
    for (const auto& [path, state] : c.after) {
      std::string expected = state;
      if (expected.starts_with("-> OUT/")) expected = "-> " + t.Outside() + expected.substr(6);
      EXPECT_EQ(StateOf(t.kesto.Root() + "/" + path), expected) << c.what << ": " << path;
    }
  }
}

}  // namespace
}  // namespace diz::testing
