/*
 * Runs small real programs through RunChild to pin its contract: separate streams, empty input,
 * the output cap, the time limit and the report of a missing program. They need the usual Unix
 * tools on PATH.
 */
#include "unarchiver/child.h"

#include <gtest/gtest.h>

namespace diz::unarc {
namespace {

TEST(RunChildTest, CapturesBothStreamsWithoutAShell) {
  ChildResult r = RunChild({"sh", "-c", "printf out; printf err >&2; exit 4"}, 100);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(4, r.exit_code);
  EXPECT_EQ("out", r.out);
  EXPECT_EQ("err", r.err);
  // Arguments go through untouched.
  EXPECT_EQ("$HOME;*", RunChild({"printf", "%s", "$HOME;*"}, 100).out);
}

TEST(RunChildTest, StandardInputIsEmpty) {
  EXPECT_EQ("", RunChild({"cat"}, 100).out);
}

TEST(RunChildTest, StopsTheWholeGroupAtTheCap) {
  // The grandchild writes forever; reaching the cap must end it too.
  ChildResult r = RunChild({"sh", "-c", "yes | cat"}, 1 << 20);
  EXPECT_TRUE(r.capped);
  EXPECT_EQ(std::size_t{1} << 20, r.out.size());
}

// Output of exactly the cap is not an overflow, so the child ends by itself with its own exit
// code.
TEST(RunChildTest, KeepsExactlyCapBytesWhenOutputEndsThere) {
  ChildResult r = RunChild({"head", "-c", "1000", "/dev/zero"}, 1000);
  EXPECT_FALSE(r.capped);
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(1000u, r.out.size());
}

TEST(RunChildTest, KillsAtTheTimeLimit) {
  // The background sleep holds the pipes open as well, so the call ends early only by the
  // one-second limit. Death by signal leaves exit_code at -1.
  ChildResult r = RunChild({"sh", "-c", "sleep 20 & sleep 20"}, 100, "", 1);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(-1, r.exit_code);
}

TEST(RunChildTest, AMissingProgramIsNotStarted) {
  EXPECT_FALSE(RunChild({"no-such-program-here"}, 100).started);
  EXPECT_FALSE(ProgramOnPath("no-such-program-here"));
  EXPECT_TRUE(ProgramOnPath("sh"));
}

}  // namespace
}  // namespace diz::unarc
