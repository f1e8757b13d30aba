// Exit codes and the outcome of one back end's attempt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "readers/reader.h"  // readers::Failure

namespace diz::unarc {

enum class Exit : int {
  kWritten = 0,
  kUnreadable = 2,   // unreadable, damaged or unsupported archive, or unknown name
  kInternal = 3,     // internal or I/O error
  // The host's failures, which no archive can cause and after which every
  // other archive would fail the same way: the programs end their run.
  kCannotWrite = 4,  // the member could not be written whole in the current directory
  kHostFailure = 5,  // a back-end program that is installed could not be started, again after a retry
  kNotFound = 11,    // the archive holds no such member
};

// Members are kept up to this many bytes; the rest is dropped.
constexpr std::size_t kMaxMemberBytes = 1048576;

enum class ReadStatus {
  kOk,           // data holds the member (capped at kMaxMemberBytes)
  kNotFound,     // complete listing, no such member: final
  kFailed,       // could not list, decode or verify: the next back end may try
  kHostFailure,  // a back-end program that is installed could not be
                 // started, again after a retry: final, the host's failure
};

struct ReadResult {
  ReadResult() = default;
  ReadResult(ReadStatus s, std::string d, std::string r, std::optional<readers::Failure> k = std::nullopt)
      : status(s), data(std::move(d)), reason(std::move(r)), kind(k) {}

  ReadStatus status = ReadStatus::kFailed;
  std::string data;
  std::string reason;  // one line, for stderr
  // The kind of a failure that has one: the stand-in puts its words before
  // reason, which then tells only what failed where.
  std::optional<readers::Failure> kind;
  // A failure that ends every try of the archive: its work budget spent,
  // or a window it declares refused, which another back end would only
  // spend or allocate too.
  bool conclusive = false;
};

inline ReadResult Failed(std::string reason) {
  return {ReadStatus::kFailed, {}, std::move(reason), std::nullopt};
}
inline ReadResult Failed(readers::Failure kind, std::string detail) {
  return {ReadStatus::kFailed, {}, std::move(detail), kind};
}

inline ReadResult Conclusive(readers::Failure kind, std::string detail) {
  ReadResult r = Failed(kind, std::move(detail));
  r.conclusive = true;
  return r;
}

// A reader's answer (readers/reader.h) as a back end's.
inline ReadResult FromReaderResult(readers::Result result) {
  switch (result.status) {
    case readers::Status::kOk: return {ReadStatus::kOk, std::move(result.data), {}};
    case readers::Status::kNotFound: return {ReadStatus::kNotFound, {}, {}};
    case readers::Status::kFailed: break;
  }
  return Failed(result.failure, std::move(result.detail));
}

}  // namespace diz::unarc
