// How the stand-in ends when its back ends fail: the failure's kind gives
// the words and the exit code, in one place; and the host's failures (a
// member that cannot be written, a back end that cannot be started), which
// have codes of their own.
#include "unarchiver/run.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/passthrough_host.h"
#include "tests/support/support.h"

namespace diz::unarc {
namespace {

TEST(StandInFailures, TheKindGivesTheWordsAndEveryKindEndsWithTwo) {
  const std::string head = "ZOO.EXE: cannot read ZOO archive /no/such/A.ZOO";
  const struct {
    ReadResult read;
    std::string message;
  } rows[] = {
      {Failed(readers::Failure::kDamaged, "checksum mismatch in FILE_ID.DIZ"),
       head + ": damaged archive: checksum mismatch in FILE_ID.DIZ"},
      {Failed(readers::Failure::kUnsupported, "method 7 in FILE_ID.DIZ"), head + ": unsupported: method 7 in FILE_ID.DIZ"},
      {Failed(readers::Failure::kUnreadable, "the data of FILE_ID.DIZ"), head + ": read error: the data of FILE_ID.DIZ"},
      {Failed(readers::Failure::kUnreadable, ""), head + ": read error"},
      // A back end's own words, without a kind.
      {Failed("7zz is not installed"), head + ": 7zz is not installed"},
      {Failed(""), head},
  };
  for (const auto& row : rows) {
    const BackendTable backends = [&row](Format) {
      return std::vector<Backend>{{"test", [&row](const ArchiveFile&, std::string_view) { return row.read; }}};
    };
    const Outcome outcome = RunStandIn("/libexec/ZOO.EXE", {"eO", "/no/such/A.ZOO", "FILE_ID.DIZ"}, backends);
    EXPECT_EQ(outcome.code, Exit::kUnreadable) << row.message;
    EXPECT_EQ(outcome.message, row.message);
  }
}

// A back end that gives the member, or that is there and cannot be started.
BackendTable Giving(ReadResult read) {
  return [read](Format) {
    return std::vector<Backend>{{"test", [read](const ArchiveFile&, std::string_view) { return read; }}};
  };
}

TEST(StandInFailures, ABackEndThatCannotBeStartedEndsWithFive) {
  const Outcome outcome =
      RunStandIn("/libexec/ARJ.EXE", {"e", "/no/such/A.ARJ", "FILE_ID.DIZ"},
                 Giving({ReadStatus::kHostFailure, {}, "7zz could not be run: Cannot allocate memory"}));
  EXPECT_EQ(outcome.code, Exit::kHostFailure);
  EXPECT_EQ(outcome.message, "ARJ.EXE: cannot read ARJ archive /no/such/A.ARJ: 7zz could not be run: Cannot allocate memory");
}

// The member is written through the host's WriteFile: where that fails
// (here: a file size limit that cuts the write short, as a full disk
// would), the stand-in ends with 4 and leaves nothing in the directory.
TEST(StandInFailures, AMemberThatCannotBeWrittenEndsWithFourAndLeavesNothing) {
  const std::string member(100000, 'd');
  diz::testing::TempDir dir;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const Outcome outcome =
      RunStandIn("/libexec/PKUNZIP.EXE", {"/no/such/A.ZIP", "FILE_ID.DIZ"}, Giving({ReadStatus::kOk, member, {}}));
  setrlimit(RLIMIT_FSIZE, &before);
  sigaction(SIGXFSZ, &old, nullptr);
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(outcome.code, Exit::kCannotWrite) << outcome.message;
  EXPECT_TRUE(outcome.message.starts_with("PKUNZIP.EXE: cannot write FILE_ID.DIZ: ")) << outcome.message;
  EXPECT_EQ(diz::testing::ListDir(dir.path()), std::vector<std::string>{});
  // The same through a host whose WriteFile fails outright.
  struct Refusing : diz::testing::PassThroughHost {
    int WriteFile(const std::string&, std::string_view, std::string* why) override {
      *why = "No space left on device";
      return kDiskFull;
    }
  } host;
  host.Install();
  const Outcome refused =
      RunStandIn("/libexec/PKUNZIP.EXE", {"/no/such/A.ZIP", "FILE_ID.DIZ"}, Giving({ReadStatus::kOk, "x", {}}));
  diz::testing::PassThroughHost::Uninstall();
  EXPECT_EQ(refused.code, Exit::kCannotWrite);
  EXPECT_EQ(refused.message, "PKUNZIP.EXE: cannot write FILE_ID.DIZ: No space left on device");
}

}  // namespace
}  // namespace diz::unarc
