// The stand-in's messages about a back end that could not be started.
#include "unarchiver/tool_reader.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/passthrough_host.h"

namespace diz::unarc {
namespace {

// Every start fails with the error given: a DOS code and the host's words.
class UnstartableHost : public diz::testing::PassThroughHost {
 public:
  UnstartableHost(int error, std::string text) : error_(error), text_(std::move(text)) {}
  ProcessResult RunProgram(const ProcessRequest& request) override {
    argv0.push_back(request.argv.at(0));
    ProcessResult result;
    result.error = error_;
    result.error_text = text_;
    return result;
  }
  std::vector<std::string> argv0;

 private:
  int error_;
  std::string text_;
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
    UnstartableHost host(row.code, std::strerror(row.error));
    host.Install();
    const ReadResult r = ReadWithTool(steps, "FILE_ID.DIZ");
    diz::testing::PassThroughHost::Uninstall();
    EXPECT_EQ(ReadStatus::kFailed, r.status);
    EXPECT_EQ("lister could not be run: " + std::string(std::strerror(row.error)), r.reason);
    EXPECT_EQ(std::vector<std::string>{"lister"}, host.argv0);
  }
  ProcessResult no_reason;
  EXPECT_EQ("lister could not be run", CouldNotRun(no_reason, "lister"));
}

}  // namespace
}  // namespace diz::unarc
