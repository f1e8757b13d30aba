// The work file is the unarchiver's: after each call the programs read
// whatever FILE_ID.DIZ lies in the current directory, so an old one must
// go first, and a current directory where it cannot go, where the check's
// own file cannot be made, written and removed, or where the stand-in
// cannot write the work file whole, ends the run with the message and 1
// before any file gets the fallback (or another file's text) for good.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/small_disk.h"
#include "tests/support/testing_area.h"

namespace diz::testing {
namespace {

constexpr uid_t kNobody = 65534;
const std::string kStop = Prefixed("Cannot write FILE_ID.DIZ in the current directory");
const std::string kPlanted = "BUY CHEAP WAREZ AT EVIL.EXAMPLE\r\n";

// Whether the run ended as a stop: the message last, exit code 1.
void ExpectStopped(const RunResult& r, const std::string& what) {
  EXPECT_EQ(r.exit_code, 1) << what << "\n" << r.out << r.err;
  EXPECT_TRUE(r.out.ends_with(kStop)) << what << "\n" << r.out;
}

// The listing's text, "" when there is none.
std::string ListingOf(const KestoInstall& kesto) {
  return Exists(kesto.InArea("FILES.BBS")) ? kesto.Listing() : std::string();
}

// An installation that another user may run, with an area of two
// archives that user owns: one with a description, one without.
struct Shared {
  Shared() {
    kesto.Config("EXCLUDE FILES.BBS\r\nMISSINGTXT None\r\n");
    zipped = kesto.Zip("A.ZIP", "The real description\r\n");
    kesto.Put("B.DAT", "no archive");
    ::chmod(kesto.Root().c_str(), 0755);
  }
  // Gives the area to nobody, who is to run the program.
  void GiveAreaToNobody() {
    for (const std::string& name : ListDir(kesto.Area()))
      EXPECT_EQ(::chown(kesto.InArea(name).c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(::chown(kesto.Area().c_str(), kNobody, kNobody), 0);
  }
  std::string Dir(const char* name, mode_t mode) const {
    const std::string dir = kesto.Root() + "/" + name;
    EXPECT_EQ(::mkdir(dir.c_str(), 0755), 0);
    EXPECT_EQ(::chmod(dir.c_str(), mode), 0);
    return dir;
  }
  KestoInstall kesto;
  bool zipped = false;
};

// The program's argv as nobody runs it.
std::vector<std::string> AsNobody(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  return argv;
}

// Fault 1: in a sticky directory that anybody may write (the cron line's
// /var/tmp), another user's FILE_ID.DIZ cannot be removed by the run: it
// would become every upload's description.
TEST(WorkFile, AnotherUsersFileInASharedDirectoryStopsTheRun) {
  if (geteuid() != 0 || !HaveProgram("setpriv"))
    GTEST_SKIP() << "a run as another user needs root and setpriv; this test did not run";
  Shared t;
  ASSERT_ZIPPED(t.zipped);
  t.GiveAreaToNobody();
  const std::string shared = t.Dir("shared", 01777);
  WriteFile(shared + "/FILE_ID.DIZ", kPlanted);  // root's, as anybody's but nobody's
  RunOptions options;
  options.cwd = shared;
  options.unset_env = {"COMSPEC"};
  RunResult r = diz::testing::Run(AsNobody({t.kesto.Kesto(), t.kesto.Area()}), options);
  ExpectStopped(r, "kesto");
  EXPECT_EQ(ListingOf(t.kesto).find("EVIL"), std::string::npos) << ListingOf(t.kesto);
  EXPECT_EQ(ListingOf(t.kesto).find("A.ZIP"), std::string::npos) << ListingOf(t.kesto);
  r = diz::testing::Run(AsNobody({BinPath("gleano"), t.kesto.InArea("*.*")}), options);
  ExpectStopped(r, "gleano");
  EXPECT_EQ(ReadFile(shared + "/GLEANO.TXT").find("EVIL"), std::string::npos);
  EXPECT_EQ(ReadFile(shared + "/FILE_ID.DIZ"), kPlanted);
  // Where the file is nobody's own, it goes, and the run reads the archives.
  ASSERT_EQ(::chown((shared + "/FILE_ID.DIZ").c_str(), kNobody, kNobody), 0);
  r = diz::testing::Run(AsNobody({t.kesto.Kesto(), t.kesto.Area()}), options);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(t.kesto.Listing(), "A.ZIP        The real description\r\nB.DAT        None\r\n");
  EXPECT_FALSE(Exists(shared + "/FILE_ID.DIZ"));
}

// Fault 2: an append-only current directory lets files be made but not
// removed: the first archive's FILE_ID.DIZ would stay, for every later
// archive. An immutable FILE_ID.DIZ cannot go either.
TEST(WorkFile, AnAppendOnlyDirectoryOrAnImmutableFileStopsTheRun) {
  if (geteuid() != 0 || !HaveProgram("chattr")) GTEST_SKIP() << "chattr needs root; this test did not run";
  Shared t;
  ASSERT_ZIPPED(t.zipped);
  ASSERT_ZIPPED(t.kesto.Zip("C.ZIP", "Another description\r\n"));
  struct Attribute {
    std::string path, off;
    ~Attribute() {
      if (!path.empty()) diz::testing::Run({"chattr", off, path});
    }
  };
  const std::string append_only = t.Dir("append-only", 0755);
  if (diz::testing::Run({"chattr", "+a", append_only}).exit_code != 0)
    GTEST_SKIP() << "this file system refuses chattr +a: no append-only directory to test in";
  Attribute undo_a{append_only, "-a"};
  RunResult r = t.kesto.Run({t.kesto.Area()}, RunOptions{append_only, {}, {"COMSPEC"}, "", 60});
  ExpectStopped(r, "append-only");
  EXPECT_EQ(ListingOf(t.kesto).find(".ZIP"), std::string::npos) << ListingOf(t.kesto);

  const std::string work = t.Dir("immutable", 0755);
  WriteFile(work + "/FILE_ID.DIZ", kPlanted);
  if (diz::testing::Run({"chattr", "+i", work + "/FILE_ID.DIZ"}).exit_code != 0)
    GTEST_SKIP() << "this file system refuses chattr +i";
  Attribute undo_i{work + "/FILE_ID.DIZ", "-i"};
  r = t.kesto.Run({t.kesto.Area()}, RunOptions{work, {}, {"COMSPEC"}, "", 60});
  ExpectStopped(r, "immutable");
  EXPECT_EQ(ListingOf(t.kesto).find("EVIL"), std::string::npos) << ListingOf(t.kesto);
}

// Fault 3: a current directory nobody may write, where the check's old
// names are taken: the check passed without testing anything, and every
// upload got the fallback for good.
TEST(WorkFile, TakenNamesInAReadOnlyDirectoryStopTheRun) {
  const bool root = geteuid() == 0;
  if (root && !HaveProgram("setpriv")) GTEST_SKIP() << "as root the run needs setpriv to be another user";
  Shared t;
  ASSERT_ZIPPED(t.zipped);
  if (root) t.GiveAreaToNobody();
  const std::string ro = t.Dir("read-only", 0755);
  for (int n = 0; n < 10; ++n) WriteFile(ro + "/.diztools-check." + std::to_string(n), "");
  ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
  RunOptions options;
  options.cwd = ro;
  options.unset_env = {"COMSPEC"};
  std::vector<std::string> argv = {t.kesto.Kesto(), t.kesto.Area()};
  const RunResult r = diz::testing::Run(root ? AsNobody(argv) : argv, options);
  ExpectStopped(r, "read-only");
  EXPECT_EQ(ListingOf(t.kesto).find("None"), std::string::npos) << ListingOf(t.kesto);
  ::chmod(ro.c_str(), 0755);
}

// The stand-ins' directory of an installation without the extraction's
// module: the shell runs the stand-in, which the search finds first.
void WithoutTheModule(const KestoInstall& kesto) {
  const std::string dir = kesto.Root() + "/libexec/diztools";
  ASSERT_EQ(::unlink(dir.c_str()), 0);
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  for (const char* name : {"PKUNZIP.EXE", "ARJ.EXE", "LHA.EXE", "ZOO.EXE"})
    ASSERT_EQ(::symlink((LibexecDir() + "/diz-unarc").c_str(), (dir + "/" + name).c_str()), 0);
}

// Fault 4: a full current directory passed the check (an empty file needs
// only an inode); no FILE_ID.DIZ could be written, and every file got the
// fallback for good. Where only a large description does not fit, the
// stand-in's failed write stops the run where the program knows it ran:
// its extraction in a child, or the shell that finds it first. A user's
// own unarchiver (another interpreter) is judged by what it leaves. No
// stand-in leaves a partial FILE_ID.DIZ.
TEST(WorkFile, AFullDiskStopsTheRun) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root; this test did not run";
  const std::string big = [] {
    std::string text;
    for (int i = 0; text.size() < 100000; ++i) text += "A long description, line " + std::to_string(i) + "\r\n";
    return text;
  }();
  const struct {
    const char* what;
    std::size_t room;
    bool without_module;
    const char* comspec;  // nullptr: unset
    bool stops;
  } rows[] = {
      {"full", 0, false, nullptr, true},
      {"room for the check only, the stand-in in a child", 16384, false, nullptr, true},
      {"room for the check only, the stand-in through the shell", 16384, true, nullptr, true},
      {"room for the check only, another interpreter", 16384, false, "/bin/bash", false},
  };
  for (const auto& row : rows) {
    KestoInstall kesto;
    kesto.Config("EXCLUDE FILES.BBS\r\nMISSINGTXT None\r\n");
    ASSERT_ZIPPED(kesto.Zip("A.ZIP", big));
    if (row.without_module) WithoutTheModule(kesto);
    SmallDisk disk(kesto.Work());
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: no full disk to test on";
    disk.Fill(row.room);
    RunOptions options;
    if (row.comspec != nullptr)
      options.set_env = {std::string("COMSPEC=") + row.comspec};
    else
      options.unset_env = {"COMSPEC"};
    const RunResult r = kesto.Run({kesto.Area()}, options);
    if (row.stops) {
      ExpectStopped(r, row.what);
      EXPECT_EQ(ListingOf(kesto).find("A.ZIP"), std::string::npos) << row.what;
    } else {
      EXPECT_EQ(r.exit_code, 0) << row.what << "\n" << r.out << r.err;
      EXPECT_EQ(kesto.Listing(), "A.ZIP        None\r\n") << row.what;
    }
    EXPECT_EQ(ListDir(kesto.Work()), std::vector<std::string>{"FILLER"}) << row.what;
  }
}

// A back end that is installed but cannot be started (here a 7zz that is
// no program) is started once more; when that fails too, the stand-in ends
// with its host-failure code and the run stops, where before the archive
// got the fallback for good.
TEST(WorkFile, ABackEndThatCannotBeStartedStopsTheRun) {
  if (!HaveProgram("arj")) GTEST_FAIL() << "arj is not installed (make deps)";
  for (bool shell : {false, true}) {
    KestoInstall kesto;
    kesto.Config("EXCLUDE FILES.BBS\r\nMISSINGTXT None\r\n");
    const std::string src = kesto.Root() + "/src";
    WriteFile(src + "/FILE_ID.DIZ", "An ARJ description\r\n");
    RunOptions in_src;
    in_src.cwd = src;
    ASSERT_EQ(diz::testing::Run({"arj", "a", "-y", kesto.InArea("A.ARJ"), "FILE_ID.DIZ"}, in_src).exit_code, 0);
    if (shell) WithoutTheModule(kesto);
    const std::string fake = kesto.Root() + "/fake";
    ::mkdir(fake.c_str(), 0755);
    WriteFile(fake + "/7zz", "no program at all\n", 0755);
    RunOptions options;
    options.set_env = {"PATH=" + fake + ":/usr/bin:/bin"};
    options.unset_env = {"COMSPEC"};
    const RunResult r = kesto.Run({kesto.Area()}, options);
    ExpectStopped(r, shell ? "through the shell" : "in a child");
    EXPECT_NE(r.err.find("7zz could not be run"), std::string::npos) << r.err;
    EXPECT_EQ(ListingOf(kesto).find("A.ARJ"), std::string::npos) << ListingOf(kesto);
  }
}

}  // namespace
}  // namespace diz::testing
