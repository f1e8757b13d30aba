// Exit codes and the outcome of one back end's attempt.
#pragma once

#include <cstddef>
#include <string>

namespace diz::unarc {

enum class Exit : int {
  kWritten = 0,
  kUnreadable = 2,  // unreadable, corrupt or unsupported archive, or unknown name
  kInternal = 3,    // internal or I/O error
  kNotFound = 11,   // the archive holds no such member
};

// Members are kept up to this many bytes; the rest is dropped.
constexpr std::size_t kMaxMemberBytes = 1048576;

enum class ReadStatus {
  kOk,         // data holds the member (capped at kMaxMemberBytes)
  kNotFound,   // complete listing, no such member: final
  kFailed,     // could not list, decode or verify: the next back end may try
};

struct ReadResult {
  ReadStatus status = ReadStatus::kFailed;
  std::string data;
  std::string reason;  // one line, for stderr
};

inline ReadResult Failed(std::string reason) {
  return {ReadStatus::kFailed, {}, std::move(reason)};
}

}  // namespace diz::unarc
