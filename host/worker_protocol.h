// How a call to the child that runs a program's function (RunInChild)
// and its answer travel over the socket between the two. Pure code: the
// worker does the reads and writes.
//
// A call is its size, then the quiet flag (0 or 1), argv and the
// environment, each a count and its strings, each string its size and its
// bytes; every number is 32 bits in this machine's order. An environment
// the child already has from the call before is sent as the count
// kSameEnvironment alone. The answer is the exit code, or kNotLoaded from a
// child that could not load the entry's module. A child that is a program
// of its own (Windows) says kReady once, before the first call, when it
// serves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace diz::worker {

constexpr std::uint32_t kSameEnvironment = 0xFFFFFFFF;
constexpr std::int32_t kNotLoaded = INT32_MIN;
constexpr std::int32_t kReady = INT32_MIN + 1;
constexpr std::size_t kNumberSize = sizeof(std::uint32_t);

struct Call {
  bool quiet = false;  // standard output on the null device
  std::vector<std::string> argv;
  // "NAME=VALUE" entries; nothing: the ones of the call before.
  std::optional<std::vector<std::string>> environment;
  bool operator==(const Call&) const = default;
};

// The call as it travels, its size in front.
std::string EncodeCall(const Call& call);

// The size of the call that data begins with (its first kNumberSize
// bytes); false when they are not all there.
bool CallSize(std::string_view data, std::uint32_t* size);

// The call from its bytes after the size: false unless they are exactly
// one call as EncodeCall writes it.
bool DecodeCallBody(std::string_view body, Call* call);

// A whole call at the front of data, size and all: false when it is not
// whole or not one; *used tells how many bytes it took.
bool DecodeCall(std::string_view data, Call* call, std::size_t* used);

// The answer: kNumberSize bytes.
std::string EncodeReply(std::int32_t code);
std::int32_t DecodeReply(const char (&bytes)[kNumberSize]);

}  // namespace diz::worker
