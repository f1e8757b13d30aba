// How a run starts and ends: Ctrl-C while an unarchiver runs stops the run
// without a false entry, and closed standard handles never let a file the
// program opens take their place.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/testing_area.h"

namespace diz::testing {
namespace {

const std::string kStart = Banner() + Prefixed("Importing");
std::string Entry(const std::string& name, const std::string& text) {
  return name + Blanks(13 - name.size()) + text + "\r\n";
}

// A user's own PKUNZIP.EXE ahead of the stand-ins on PATH: for B.ZIP it
// leaves half a work file and then does what the Ctrl-C key would;
// every other archive goes to the stand-in.
std::string UnarchiverPressingCtrlC(KestoInstall& kesto, const std::string& interrupt) {
  const std::string dir = kesto.Root() + "/user-bin";
  ::mkdir(dir.c_str(), 0755);
  WriteFile(dir + "/PKUNZIP.EXE",
            "#!/bin/sh\n"
            "case \"$5\" in\n"
            "  */B.ZIP) printf 'half a descr' > FILE_ID.DIZ; " + interrupt + "; sleep 5 ;;\n"
            "  *) exec '" + LibexecDir() + "/PKUNZIP.EXE' \"$@\" ;;\n"
            "esac\n",
            0755);
  return "PATH=" + dir + ":/usr/bin:/bin";
}

TEST(Interrupts, CtrlCWhileAnUnarchiverRunsEndsTheRunWithoutAnEntry) {
  // The key reaches the whole process group; the unarchiver alone; the quit key.
  for (const char* interrupt : {"kill -INT 0", "kill -INT $$", "kill -QUIT 0"}) {
    KestoInstall kesto;
    kesto.Config("EXCLUDE FILES.BBS\r\n");
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"})
      ASSERT_ZIPPED(kesto.Zip(name, std::string("Described ") + name + "\r\n"));
    kesto.Listing("");
    RunOptions options;
    options.set_env = {UnarchiverPressingCtrlC(kesto, interrupt)};
    options.unset_env = {"COMSPEC"};
    RunResult r = kesto.Run({kesto.Area()}, options);
    EXPECT_EQ(r.exit_code, 255) << interrupt;
    EXPECT_EQ(r.out, kStart + Prefixed("New: A.ZIP") + Progress(1) + Prefixed("New: B.ZIP")) << interrupt;
    EXPECT_EQ(kesto.Listing(), Entry("A.ZIP", "Described A.ZIP")) << interrupt;
    EXPECT_EQ(ListDir(kesto.Work()), std::vector<std::string>{}) << interrupt;

    // The next run takes up where this one stopped.
    options.set_env = {"PATH=/usr/bin:/bin"};
    r = kesto.Run({kesto.Area()}, options);
    EXPECT_EQ(r.exit_code, 0) << interrupt;
    EXPECT_EQ(kesto.Listing(), Entry("A.ZIP", "Described A.ZIP") + Entry("B.ZIP", "Described B.ZIP") +
                                   Entry("C.ZIP", "Described C.ZIP"))
        << interrupt;
    EXPECT_EQ(ListDir(kesto.Work()), std::vector<std::string>{}) << interrupt;
  }

  // The collector stops alike, its report unfinished.
  KestoInstall place;
  ASSERT_ZIPPED(place.Zip("B.ZIP", "Described\r\n"));
  RunOptions options;
  options.cwd = place.Work();
  options.set_env = {UnarchiverPressingCtrlC(place, "kill -INT 0")};
  options.unset_env = {"COMSPEC"};
  RunResult r = diz::testing::Run({BinPath("gleano"), place.InArea("*.*")}, options);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.out.find("created"), std::string::npos) << r.out;
  EXPECT_EQ(ListDir(place.Work()), std::vector<std::string>{"GLEANO.TXT"});
}

// The keys that a shell ignores for a background job (or the user with
// trap) stay ignored, in the program and in what it starts: as system(3)
// leaves them. The interrupt of the whole group then ends nothing.
TEST(Interrupts, KeysIgnoredAtStartStayIgnored) {
  KestoInstall kesto;
  kesto.Config("EXCLUDE FILES.BBS\r\n");
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"})
    ASSERT_ZIPPED(kesto.Zip(name, std::string("Described ") + name + "\r\n"));
  const std::string seen = kesto.Root() + "/ignored";
  // The user's unarchiver notes which signals it was started ignoring
  // (the SigIgn mask: SIGINT is bit 1, SIGQUIT bit 2), presses both keys
  // for the whole group and goes on.
  const std::string dir = kesto.Root() + "/user-bin";
  ::mkdir(dir.c_str(), 0755);
  WriteFile(dir + "/PKUNZIP.EXE",
            "#!/bin/sh\n"
            "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status >>'" + seen + "'\n"
            "kill -INT 0; kill -QUIT 0\n"
            "exec '" + LibexecDir() + "/PKUNZIP.EXE' \"$@\"\n",
            0755);
  const std::string all = Entry("A.ZIP", "Described A.ZIP") + Entry("B.ZIP", "Described B.ZIP") +
                          Entry("C.ZIP", "Described C.ZIP");
  // The shell's way, and the program's own child (no shell, the stand-in's
  // extraction in a child), into which the keys come from outside.
  struct Case {
    const char* what;
    std::string path;
    std::string script;
  } cases[] = {
      {"through the shell", "PATH=" + dir + ":/usr/bin:/bin", "exec \"$@\""},
      {"in the program's own child", "PATH=/usr/bin:/bin",
       "\"$@\" & pid=$!; while kill -0 $pid 2>/dev/null; do kill -INT 0; kill -QUIT 0; sleep 0.001; done;"
       " wait $pid"},
  };
  for (const Case& c : cases) {
    ::unlink(kesto.InArea("FILES.BBS").c_str());
    ::unlink(seen.c_str());
    RunOptions options;
    options.cwd = kesto.Work();
    options.set_env = {c.path};
    options.unset_env = {"COMSPEC"};
    RunResult r = diz::testing::Run(
        {"/bin/sh", "-c", "trap '' INT QUIT; " + c.script, "sh", kesto.Kesto(), kesto.Area()}, options);
    EXPECT_EQ(r.exit_code, 0) << c.what << ": " << r.out;
    EXPECT_EQ(kesto.Listing(), all) << c.what;
    EXPECT_EQ(ListDir(kesto.Work()), std::vector<std::string>{}) << c.what;
    if (Exists(seen)) {
      // Lines of 16 hexadecimal digits; the last digit holds bits 1 and 2.
      const std::string lines = ReadFile(seen);
      for (std::size_t at = 0; at + 16 <= lines.size(); at += 17) {
        const int low = std::stoi(lines.substr(at + 15, 1), nullptr, 16);
        EXPECT_EQ(low & 6, 6) << c.what << ": " << lines;
      }
    }
  }
}

// Runs argv with the standard handles named in `closing` closed.
RunResult RunClosing(const std::string& closing, std::vector<std::string> argv, const std::string& cwd) {
  argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$@\" " + closing, "sh"});
  RunOptions options;
  options.cwd = cwd;
  return diz::testing::Run(argv, options);
}

TEST(StandardHandles, ClosedOnesAreNeverTakenByAFile) {
  for (const char* closing : {"<&- >&- 2>&-", ">&-", "<&-", "2>&-"}) {
    KestoInstall kesto;
    kesto.Config("EXCLUDE FILES.BBS\r\n");
    ASSERT_ZIPPED(kesto.Zip("A.ZIP", "Described\r\n"));
    RunResult r = RunClosing(closing, {kesto.Kesto(), kesto.Area()}, kesto.Work());
    EXPECT_EQ(r.exit_code, 0) << closing;
    EXPECT_EQ(kesto.Listing(), Entry("A.ZIP", "Described")) << closing;
    EXPECT_EQ(ListDir(kesto.Work()), std::vector<std::string>{}) << closing;

    r = RunClosing(closing, {BinPath("gleano"), kesto.InArea("*.ZIP")}, kesto.Work());
    EXPECT_EQ(r.exit_code, 0) << closing;
    EXPECT_EQ(ReadFile(kesto.Work() + "/GLEANO.TXT"),
              "\r\nExtract of: " + kesto.InArea("*.ZIP") + "\r\n\r\n" + ReportEntry("A.ZIP", {"Described"}))
        << closing;
  }
}

}  // namespace
}  // namespace diz::testing
