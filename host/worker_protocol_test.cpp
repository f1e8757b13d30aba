// The calls to the extraction's child and its answers, as bytes.
#include "host/worker_protocol.h"

#include <cstring>

#include <gtest/gtest.h>

namespace diz::worker {
namespace {

std::string Number(std::uint32_t n) { return std::string(reinterpret_cast<const char*>(&n), sizeof n); }
std::string Text(const std::string& s) { return Number(static_cast<std::uint32_t>(s.size())) + s; }

TEST(WorkerProtocol, ACallAsItTravels) {
  Call call;
  call.quiet = true;
  call.argv = {"PKUNZIP.EXE", ""};
  call.environment = std::vector<std::string>{"PATH=/bin"};
  const std::string body = Number(1) + Number(2) + Text("PKUNZIP.EXE") + Text("") + Number(1) + Text("PATH=/bin");
  EXPECT_EQ(EncodeCall(call), Number(static_cast<std::uint32_t>(body.size())) + body);
  // The environment of the call before: its count alone.
  call.environment.reset();
  call.quiet = false;
  EXPECT_EQ(EncodeCall(call), Number(4 + 4 + 15 + 4 + 4) + Number(0) + Number(2) + Text("PKUNZIP.EXE") + Text("") +
                                  Number(kSameEnvironment));
}

TEST(WorkerProtocol, DecodesWhatItEncodes) {
  std::vector<Call> calls(3);  // the last one empty
  calls[0].argv = {"ARJ.EXE", "e", std::string("a\0b", 3)};
  calls[0].environment.emplace();
  calls[1].argv = calls[0].argv;
  calls[1].quiet = true;  // with the environment of the call before
  for (const Call& call : calls) {
    const std::string bytes = EncodeCall(call) + "next";
    Call back;
    std::size_t used = 0;
    ASSERT_TRUE(DecodeCall(bytes, &back, &used));
    EXPECT_EQ(back, call);
    EXPECT_EQ(used, bytes.size() - 4);
  }
}

// A call cut short, one with a count past its end, or one with bytes left
// over or a flag other than 0 and 1 is no call.
TEST(WorkerProtocol, RefusesWhatIsNoCall) {
  Call call;
  call.argv = {"ZOO.EXE", "x"};
  call.environment = std::vector<std::string>{"A=1"};
  const std::string good = EncodeCall(call);
  const std::string body = good.substr(4);
  auto with_size = [](const std::string& b) { return Number(static_cast<std::uint32_t>(b.size())) + b; };
  const std::string cases[] = {
      good.substr(0, good.size() - 1),
      good.substr(0, 3),
      with_size(body.substr(0, body.size() - 1)),
      with_size(body + "x"),
      with_size(Number(2) + body.substr(4)),
      with_size(Number(0) + Number(0xFFFFFFF0u)),
      with_size(Number(0) + Number(1) + Number(100) + "short" + Number(kSameEnvironment)),
      with_size(Number(0) + Number(0)),  // no environment at all
  };
  for (const std::string& bytes : cases) {
    Call back;
    std::size_t used = 0;
    EXPECT_FALSE(DecodeCall(bytes, &back, &used)) << bytes.size() << " bytes";
  }
}

TEST(WorkerProtocol, Replies) {
  for (std::int32_t code : {0, 11, -1, kNotLoaded}) {
    const std::string bytes = EncodeReply(code);
    ASSERT_EQ(bytes.size(), kNumberSize);
    char raw[kNumberSize];
    std::memcpy(raw, bytes.data(), sizeof raw);
    EXPECT_EQ(DecodeReply(raw), code);
  }
}

}  // namespace
}  // namespace diz::worker
