// A reader's result as the readers' tests compare it, and the check of
// the pick step that every reader's test makes.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/reader.h"

namespace diz::readers::testing {

// The result in one string: "ok", "not found", or the failure's kind and
// detail ("damaged: checksum mismatch in FILE_ID.DIZ").
inline std::string Described(const Result& r) {
  if (r.status == Status::kOk) return "ok";
  if (r.status == Status::kNotFound) return "not found";
  const char* kind = r.failure == Failure::kDamaged       ? "damaged"
                     : r.failure == Failure::kUnsupported ? "unsupported"
                                                          : "unreadable";
  return r.detail.empty() ? kind : std::string(kind) + ": " + r.detail;
}

// A chooser that answers with a position past the entries picks nothing:
// the archive (which lists entries) does not hold the member.
inline void ExpectAPickPastTheEntriesFindsNothing(FormatReader read, std::string_view archive,
                                                  std::string_view dictionary = {}) {
  for (std::size_t past : {std::size_t{0}, std::size_t{1}, std::numeric_limits<std::size_t>::max()}) {
    std::size_t listed = 0;
    MemorySource source(archive);
    const Result r = read(source, {[&](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
                                     listed = entries.size();
                                     return past == std::numeric_limits<std::size_t>::max() ? past
                                                                                             : entries.size() + past;
                                   },
                                   1 << 20, dictionary});
    EXPECT_GT(listed, 0u) << "the archive lists no entry";
    EXPECT_EQ(Described(r), "not found") << past;
    EXPECT_TRUE(r.data.empty());
  }
}

}  // namespace diz::readers::testing
