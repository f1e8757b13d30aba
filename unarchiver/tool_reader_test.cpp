// A back end that could not be started: the stand-in's messages, and the
// one retry of a program that is there.
#include "unarchiver/tool_reader.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/passthrough_host.h"

namespace diz::unarc {
namespace {

// The first `failing` starts fail with the error given (a DOS code and the
// host's words); any after them run and list nothing.
class UnstartableHost : public diz::testing::PassThroughHost {
 public:
  UnstartableHost(int error, std::string text, int failing = 1000)
      : error_(error), text_(std::move(text)), failing_(failing) {}
  ProcessResult RunProgram(const ProcessRequest& request) override {
    argv0.push_back(request.argv.at(0));
    ProcessResult result;
    if (static_cast<int>(argv0.size()) > failing_) {
      result.started = true;
      result.exit_code = 0;
      return result;
    }
    result.error = error_;
    result.error_text = text_;
    return result;
  }
  std::vector<std::string> argv0;

 private:
  int error_;
  std::string text_;
  int failing_;
};

TEST(ToolReader, AStartThatFailedIsNamedWithItsReason) {
  ToolSteps steps;
  steps.tool = "lister";
  steps.list_argv = {"lister", "l"};
  steps.parse = [](std::string_view, std::vector<Entry>*) { return true; };
  const struct {
    int code, error;
  } rows[] = {{kTooManyOpenFiles, EMFILE}, {kNotEnoughMemory, ENOMEM}, {kAccessDenied, EACCES}};
  for (const auto& row : rows) {
    // Started twice, then the host's failure, which ends the stand-in.
    UnstartableHost host(row.code, std::strerror(row.error));
    host.Install();
    const ReadResult r = ReadWithTool(steps, "FILE_ID.DIZ");
    diz::testing::PassThroughHost::Uninstall();
    EXPECT_EQ(ReadStatus::kHostFailure, r.status);
    EXPECT_EQ("lister could not be run: " + std::string(std::strerror(row.error)), r.reason);
    EXPECT_EQ((std::vector<std::string>{"lister", "lister"}), host.argv0);
  }
  // A program that is gone since it was looked up is not started again:
  // another back end may read the archive.
  UnstartableHost gone(kFileNotFound, std::strerror(ENOENT));
  gone.Install();
  ReadResult r = ReadWithTool(steps, "FILE_ID.DIZ");
  diz::testing::PassThroughHost::Uninstall();
  EXPECT_EQ(ReadStatus::kFailed, r.status);
  EXPECT_EQ(std::vector<std::string>{"lister"}, gone.argv0);
  // The second start goes through: the listing is read.
  UnstartableHost once(kNotEnoughMemory, std::strerror(ENOMEM), 1);
  once.Install();
  r = ReadWithTool(steps, "FILE_ID.DIZ");
  diz::testing::PassThroughHost::Uninstall();
  EXPECT_EQ(ReadStatus::kNotFound, r.status) << r.reason;
  EXPECT_EQ((std::vector<std::string>{"lister", "lister"}), once.argv0);
  ProcessResult no_reason;
  EXPECT_EQ("lister could not be run", CouldNotRun(no_reason, "lister"));
}

}  // namespace
}  // namespace diz::unarc
