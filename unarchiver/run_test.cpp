// How the stand-in ends when its back ends fail: the failure's kind gives
// the words and the exit code, in one place.
#include "unarchiver/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace diz::unarc
