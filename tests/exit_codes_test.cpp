// How each run of the built programs ends: 0 when it did its work (or
// showed the usage or version), 1 after a failure message of its own, the
// DOS code after the runtime-error stop. A cron job or a BBS event script
// can tell them apart by $?.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/read_only_dir.h"
#include "tests/support/support.h"
#include "tests/support/testing_area.h"

namespace diz {
namespace {

using testing::KestoInstall;
using testing::ReadOnlyDir;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;
using testing::WriteFile;

struct Row {
  const char* what;
  int code;
  std::function<RunResult(const std::string& root)> run;
};

RunResult Gleano(const std::string& cwd, std::vector<std::string> args) {
  args.insert(args.begin(), testing::BinPath("gleano"));
  RunOptions options;
  options.cwd = cwd;
  return testing::Run(args, options);
}

// Runs with standard output on /dev/full.
RunResult ToFullDisk(std::vector<std::string> argv, const std::string& cwd) {
  const std::string line = "exec \"$@\" >/dev/full";
  argv.insert(argv.begin(), {"sh", "-c", line, "sh"});
  RunOptions options;
  options.cwd = cwd;
  return testing::Run(argv, options);
}

TEST(ExitCodes, EveryEndOfGleano) {
  const Row rows[] = {
      {"gleano: the report was created", 0,
       [](const std::string& root) { return Gleano(root, {root + "/*.ZIP"}); }},
      {"gleano: usage", 0, [](const std::string& root) { return Gleano(root, {}); }},
      {"gleano: --help", 0, [](const std::string& root) { return Gleano(root, {"--help"}); }},
      {"gleano: -h", 0, [](const std::string& root) { return Gleano(root, {"-h"}); }},
      {"gleano: --version", 0, [](const std::string& root) { return Gleano(root, {"--version"}); }},
      {"gleano: path not found", 1, [](const std::string& root) { return Gleano(root, {root + "/none/*.*"}); }},
      {"gleano: one of two paths not found", 1,
       [](const std::string& root) { return Gleano(root, {root + "/none/*.*", root + "/*.ZIP"}); }},
      {"gleano: could not create GLEANO.TXT", 1,
       [](const std::string& root) {
         WriteFile(root + "/GLEANO.TXT", "read-only", 0444);
         return Gleano(root, {root + "/*.ZIP"});
       }},
      {"gleano: runtime error", 101,
       [](const std::string& root) { return ToFullDisk({testing::BinPath("gleano"), root + "/*.ZIP"}, root); }},
  };
  for (const Row& row : rows) {
    TempDir root;
    WriteFile(root / "A.ZIP", "not an archive");
    RunResult r = row.run(root.path());
    EXPECT_EQ(r.exit_code, row.code) << row.what << "\n" << r.out;
  }
}

TEST(ExitCodes, EveryEndOfKesto) {
  struct KestoRow {
    const char* what;
    int code;
    std::function<RunResult(KestoInstall& kesto)> run;
  } rows[] = {
      {"done", 0, [](KestoInstall& kesto) { return kesto.Run(); }},
      {"usage", 0, [](KestoInstall& kesto) { return kesto.Run(std::vector<std::string>{}); }},
      {"-h", 0, [](KestoInstall& kesto) { return kesto.Run({"-h"}); }},
      {"--version", 0, [](KestoInstall& kesto) { return kesto.Run({"--version"}); }},
      {"could not open KESTO.CFG", 1,
       [](KestoInstall& kesto) {
         ::unlink((kesto.HomeDir() + "KESTO.CFG").c_str());
         return kesto.Run();
       }},
      {"path not found", 1, [](KestoInstall& kesto) { return kesto.Run({kesto.Root() + "/none"}); }},
      {"one of two areas not found", 1,
       [](KestoInstall& kesto) { return kesto.Run({kesto.Root() + "/none", kesto.Area()}); }},
      {"unable to create FILES.BBS", 1,
       [](KestoInstall& kesto) {
         ::mkdir(kesto.InArea("FILES.BBS").c_str(), 0755);
         return kesto.Run();
       }},
      {"runtime error", 101, [](KestoInstall& kesto) { return ToFullDisk({kesto.Kesto(), kesto.Area()}, kesto.Work()); }},
  };
  for (const KestoRow& row : rows) {
    KestoInstall kesto;
    kesto.Config("EXCLUDE FILES.BBS\r\n");
    kesto.Put("A.ZIP", "not an archive");
    RunResult r = row.run(kesto);
    EXPECT_EQ(r.exit_code, row.code) << row.what << "\n" << r.out;
  }
}

// A current directory that cannot take the work file: the run ends before
// the first file that would be extracted gets an entry, with 1; the next
// run from a writable directory gives both files their descriptions. The
// shell route and the direct one alike.
TEST(ExitCodes, ACurrentDirectoryThatCannotTakeTheWorkFile) {
  for (bool through_shell : {false, true}) {
    KestoInstall kesto;
    kesto.Config("EXCLUDE FILES.BBS\r\n");
    ASSERT_ZIPPED(kesto.Zip("ONE.ZIP", "First description\r\n"));
    ASSERT_ZIPPED(kesto.Zip("TWO.ZIP", "Second description\r\n"));
    const std::string cwd = kesto.Root() + "/ro";
    ASSERT_EQ(::mkdir(cwd.c_str(), 0755), 0);
    // A FILE_ID.DIZ that is there already is not touched by the check.
    ReadOnlyDir read_only(cwd, [](const std::string& dir) { WriteFile(dir + "/FILE_ID.DIZ", "old one"); });
    if (!read_only.ok()) GTEST_SKIP() << "no read-only directory could be made here (mount refused?)";
    RunOptions options;
    options.cwd = cwd;
    if (through_shell) options.set_env = {"COMSPEC=/bin/bash"};
    RunResult r = kesto.Run({kesto.Area()}, options);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_TRUE(r.out.ends_with("\xFE Cannot write FILE_ID.DIZ in the current directory\r\n")) << r.out;
    EXPECT_EQ(r.out.find("New:"), std::string::npos) << r.out;
    EXPECT_FALSE(testing::Exists(kesto.InArea("FILES.BBS")) && !kesto.Listing().empty()) << kesto.Listing();
    EXPECT_EQ(testing::ListDir(cwd), std::vector<std::string>{"FILE_ID.DIZ"});
    EXPECT_EQ(testing::ReadFile(cwd + "/FILE_ID.DIZ"), "old one");

    r = kesto.Run();  // from the writable work directory
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(kesto.Listing(), "ONE.ZIP      First description\r\nTWO.ZIP      Second description\r\n");
  }
}

TEST(ExitCodes, GleanoInACurrentDirectoryThatCannotTakeTheWorkFile) {
  TempDir area;
  WriteFile(area / "A.ZIP", "not an archive");
  TempDir scratch;
  const std::string cwd = scratch / "ro";
  ASSERT_EQ(::mkdir(cwd.c_str(), 0755), 0);
  WriteFile(scratch / "report", "");
  ReadOnlyDir read_only(cwd, [](const std::string& dir) { WriteFile(dir + "/GLEANO.TXT", "an old report"); });
  if (!read_only.ok() || !read_only.BindWritable("GLEANO.TXT", scratch / "report"))
    GTEST_SKIP() << "no read-only directory could be made here (mount refused?)";
  RunResult r = Gleano(cwd, {area / "*.ZIP"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.out.ends_with("\xFE Cannot write FILE_ID.DIZ in the current directory\r\n")) << r.out;
  EXPECT_EQ(r.out.find("File:"), std::string::npos) << r.out;
  // The report holds what was written before the file.
  EXPECT_EQ(testing::ReadFile(cwd + "/GLEANO.TXT"), "\r\nExtract of: " + (area / "*.ZIP") + "\r\n\r\n");
}

}  // namespace
}  // namespace diz
