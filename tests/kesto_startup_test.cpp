// kesto end to end: banner and usage, KESTO.CFG and its keys, the area path.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/testing_area.h"
#include "version.h"

namespace diz::testing {
namespace {

TEST(KestoStartup, WithoutParametersShowsTheUsage) {
  KestoInstall kesto;  // no KESTO.CFG: it is not even looked for
  RunResult r = kesto.Run(std::vector<std::string>{});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, Banner() + Prefixed("Syntax : KESTO path") +
                       Prefixed("Example: KESTO C:\\VOSKAR\\HOST\\AREA1\\"));
}

TEST(KestoStartup, AConfigurationThatCannotBeOpenedEndsTheRun) {
  for (const char* what : {"missing", "directory", "missing area too"}) {
    KestoInstall kesto;
    kesto.Put("A.ZIP");
    if (std::string(what) == "directory") ::mkdir((kesto.HomeDir() + "KESTO.CFG").c_str(), 0755);
    RunResult r = kesto.Run({std::string(what) == "missing area too" ? kesto.Root() + "/nowhere"
                                                                      : kesto.Area()});
    EXPECT_EQ(r.exit_code, 1) << what;
    EXPECT_EQ(r.out, Banner() + "Could not open " + kesto.HomeDir() + "KESTO.CFG\r\n") << what;
    EXPECT_FALSE(Exists(kesto.InArea("FILES.BBS"))) << what;
  }
}

// --help and --version as the only parameter: no KESTO.CFG is read (it
// would say "Could not open"), no area touched.
TEST(KestoStartup, HelpAndVersion) {
  struct Case {
    std::string arg, out;
  } cases[] = {
      {"--help", Banner() + Prefixed("Syntax : KESTO path") + Prefixed("Example: KESTO C:\\VOSKAR\\HOST\\AREA1\\")},
      {"-h", Banner() + Prefixed("Syntax : KESTO path") + Prefixed("Example: KESTO C:\\VOSKAR\\HOST\\AREA1\\")},
      {"--version", "kesto (diztools) " DIZ_VERSION "\n"},
  };
  for (const Case& c : cases) {
    KestoInstall kesto;
    RunResult r = kesto.Run({c.arg}, RunOptions{kesto.Area(), {}, {}, {}, 60});
    EXPECT_EQ(r.exit_code, 0) << c.arg;
    EXPECT_EQ(r.out, c.out) << c.arg;
    EXPECT_TRUE(ListDir(kesto.Area()).empty()) << c.arg;
  }
  // With a second parameter --help is an area like any other.
  KestoInstall kesto;
  kesto.Config("");
  RunResult r = kesto.Run({"--help", kesto.Area()});
  EXPECT_EQ(r.out, Banner() + Prefixed("Path not found --help/") + Prefixed("Importing") + "\r\n" + Prefixed("Done"));
  EXPECT_EQ(r.exit_code, 1);
}

// Installed as PREFIX/bin/kesto, it reads PREFIX/etc/diztools/KESTO.CFG when
// bin/ has none; the message for a missing one still names bin/.
TEST(KestoStartup, TheInstalledConfiguration) {
  KestoInstall kesto;
  ::mkdir(kesto.InstalledConfigDir().c_str(), 0755);
  kesto.Put("A.ZIP");
  kesto.Put("B.ZIP");
  WriteFile(kesto.InstalledConfigDir() + "KESTO.CFG", "EXCLUDE A.ZIP\r\nEXCLUDE FILES.BBS\r\nMISSINGTXT from etc\r\n");
  RunResult r = kesto.Run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(kesto.Listing(), "B.ZIP        from etc\r\n");

  kesto.Config("EXCLUDE A.ZIP\r\nEXCLUDE FILES.BBS\r\nMISSINGTXT from bin\r\n");  // the program's own file wins
  kesto.Put("C.ZIP");
  kesto.Run();
  EXPECT_EQ(kesto.Listing(), "B.ZIP        from etc\r\nC.ZIP        from bin\r\n");

  ::unlink((kesto.HomeDir() + "KESTO.CFG").c_str());
  ::unlink((kesto.InstalledConfigDir() + "KESTO.CFG").c_str());
  r = kesto.Run();
  EXPECT_EQ(r.out, Banner() + "Could not open " + kesto.HomeDir() + "KESTO.CFG\r\n");
}

TEST(KestoStartup, TheConfigurationIsFoundWhateverItsCase) {
  KestoInstall kesto;
  WriteFile(kesto.HomeDir() + "kesto.cfg", "exclude a.zip\n");
  kesto.Put("A.ZIP");
  RunResult r = kesto.Run();
  EXPECT_EQ(r.out, Banner() + Prefixed("Importing") + "\r\n" + Prefixed("Done"));
}

TEST(KestoStartup, PathNotFound) {
  KestoInstall kesto;
  kesto.Config("CLEANUP\r\n");
  for (std::string area : {kesto.Root() + "/nowhere", kesto.Root() + "/AREA", kesto.InArea("FILE")}) {
    if (area.ends_with("FILE")) kesto.Put("FILE");  // a file is no directory
    RunResult r = kesto.Run({area});
    EXPECT_EQ(r.exit_code, 1) << area;
    EXPECT_EQ(r.out, Banner() + Prefixed("Path not found " + area + "/")) << area;
  }
  // A path too long to hold is not cut down to another directory's name.
  const std::string long_path = kesto.Root() + "/" + std::string(300, 'p');
  EXPECT_EQ(kesto.Run({long_path}).out, Banner() + Prefixed("Path not found " + long_path));
}

// Each parameter is an area of its own, taken whole and in its case; one
// whose path is not found gets its message, the others their passes, and
// the run ends with 1.
TEST(KestoStartup, EveryParameterIsAnAreaAndKeepsItsCase) {
  KestoInstall kesto;
  kesto.Config("EXCLUDE FILES.BBS\r\n");
  ::mkdir((kesto.Root() + "/Mixed Case").c_str(), 0755);
  WriteFile(kesto.Root() + "/Mixed Case/A.ZIP", "x");
  kesto.Put("B.ZIP");
  RunResult r = kesto.Run({kesto.Root() + "/Mixed Case", kesto.Root() + "/missing", kesto.Area()});
  const std::string passes = Prefixed("Importing") + Prefixed("Creating new FILES.BBS");
  EXPECT_EQ(r.out, Banner() + passes + Prefixed("New: A.ZIP") + Progress(1) + "\r\n" + Prefixed("Done") +
                       Prefixed("Path not found " + kesto.Root() + "/missing/") + passes +
                       Prefixed("New: B.ZIP") + Progress(1) + "\r\n" + Prefixed("Done"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(ReadFile(kesto.Root() + "/Mixed Case/FILES.BBS"), "A.ZIP        Soon to be described\r\n");
  EXPECT_EQ(kesto.Listing(), "B.ZIP        Soon to be described\r\n");

  // All areas there: 0.
  kesto.Put("C.ZIP");
  r = kesto.Run({kesto.Area(), kesto.Root() + "/Mixed Case"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
}

// Each key through a whole run: the files A.ZIP (no archive), HIGH.ZIP
// (a description with codes above 127) and lower-case b.zip.
TEST(KestoStartup, ConfigurationKeys) {
  struct Case {
    std::string config;
    std::string listing;  // FILES.BBS after the run, which creates it
  } cases[] = {
      {"", "A.ZIP        Soon to be described\r\nB.ZIP        Soon to be described\r\n"
           "HIGH.ZIP     Caf\x82 \xB0\xB1\xB2\r\n"},
      {"EXCLUDE a.zip\r\nexclude B.ZIP\r\nExClUdE high.zip\r\n", ""},
      {"  % EXCLUDE A.ZIP\r\n\t%EXCLUDE B.ZIP\r\n%\r\nEXCLUDE %HIGH.ZIP\r\nEXCLUDES A.ZIP\r\n"
       "EXCLUDE\r\nEXCLUDE HIGH.ZIP B.ZIP\r\n",
       "A.ZIP        Soon to be described\r\nB.ZIP        Soon to be described\r\n"},
      {"MISSINGTXT    Later, maybe   \r\nEXCLUDE HIGH.ZIP\r\n",
       "A.ZIP        Later, maybe   \r\nB.ZIP        Later, maybe   \r\n"},
      {"MISSINGTXT First\nmissingtxt\nEXCLUDE HIGH.ZIP\n", "A.ZIP        \r\nB.ZIP        \r\n"},
      {"MISSINGTXT " + std::string(85, 'm') + "\nEXCLUDE B.ZIP\nEXCLUDE HIGH.ZIP\n",
       "A.ZIP        " + std::string(79, 'm') + "\r\n"},
      {"REPLACEHIGH ?!\r\nEXCLUDE A.ZIP\r\nEXCLUDE B.ZIP\r\n", "HIGH.ZIP     Caf? ???\r\n"},
      {"REPLACEHIGH #\r\nREPLACEHIGH\r\nEXCLUDE A.ZIP\r\nEXCLUDE B.ZIP\r\n",
       "HIGH.ZIP     Caf\x82 \xB0\xB1\xB2\r\n"},
      {"replacehigh _\r\nEXCLUDE A.ZIP\r\nEXCLUDE B.ZIP\r\n\x1A" "REPLACEHIGH\r\n",
       "HIGH.ZIP     Caf_ ___\r\n"},
  };
  for (const Case& c : cases) {
    KestoInstall kesto;
    ASSERT_ZIPPED(kesto.Zip("HIGH.ZIP", "Caf\x82 \xB0\xB1\xB2\r\n"));
    kesto.Put("A.ZIP");
    kesto.Put("b.zip");
    kesto.Config(c.config);
    RunResult r = kesto.Run();
    EXPECT_EQ(r.exit_code, 0) << c.config;
    if (c.listing.empty()) {
      EXPECT_FALSE(Exists(kesto.InArea("FILES.BBS"))) << c.config;
    } else {
      EXPECT_EQ(kesto.Listing(), c.listing) << c.config;
    }
  }
}

TEST(KestoStartup, AHundredExclusionsCount) {
  KestoInstall kesto;
  std::string config;
  for (int i = 1; i <= 101; ++i) {
    config += "EXCLUDE F" + std::to_string(i) + ".ZIP\r\n";
    kesto.Put("F" + std::to_string(i) + ".ZIP");
  }
  kesto.Config(config);
  RunResult r = kesto.Run();
  EXPECT_EQ(r.out, Banner() + Prefixed("Importing") + Prefixed("Creating new FILES.BBS") +
                       Prefixed("New: F101.ZIP") + Progress(1) + "\r\n" + Prefixed("Done"));
}

TEST(KestoStartup, CleanupKey) {
  struct Case {
    const char* line;
    bool cleans;
  } cases[] = {{"cleanup", true}, {"CLEANUP no", true}, {"  Cleanup ", true},
               {"CLEANUP\t", false},  // the tab belongs to the key
               {"CLEANUPS", false}, {"% CLEANUP", false}};
  for (const Case& c : cases) {
    KestoInstall kesto;
    kesto.Config(std::string(c.line) + "\r\nEXCLUDE FILES.BBS\r\n");
    kesto.Listing("GONE.ZIP     x\r\n");
    RunResult r = kesto.Run();
    const std::string cleaning = c.cleans ? Prefixed("Cleaning") + Prefixed("Removed: GONE.ZIP") : "";
    EXPECT_EQ(r.out, Banner() + Prefixed("Importing") + "\r\n" + cleaning + Prefixed("Done")) << c.line;
  }
}

}  // namespace
}  // namespace diz::testing
