// The checks every fuzz target of an archive reader of our own makes: the
// input as an archive in memory, read twice with a chooser that picks the
// first regular entry and then the last; data only with success, never
// more than the cap or the chosen entry's size, the same result on a
// second call, and a smaller cap giving a prefix of the same data (or,
// where prefix_may_fail, a failure: a reader that cannot tell two readings
// apart before the end refuses a cut member rather than guess).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "readers/reader.h"

namespace diz::fuzz {

inline void CheckFormatReader(readers::FormatReader read, const std::uint8_t* data, std::size_t size,
                              bool prefix_may_fail = false) {
  using readers::Entry;
  using readers::Result;
  using readers::Status;
  constexpr std::size_t kCap = std::size_t{1} << 20;
  readers::MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  for (bool last : {false, true}) {
    std::optional<std::uint64_t> chosen_size;
    const readers::Chooser choose = [&](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
      chosen_size.reset();
      std::optional<std::size_t> pick;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].regular) continue;
        if (!pick || last) pick = i;
        if (!last) break;
      }
      if (pick) chosen_size = entries[*pick].size;
      return pick;
    };
    const Result r = read(source, {choose, kCap});
    FUZZ_CHECK(r.status == Status::kOk || r.data.empty());
    FUZZ_CHECK(r.data.size() <= kCap);
    if (r.status == Status::kOk) FUZZ_CHECK(chosen_size && r.data.size() <= *chosen_size);
    if (r.status == Status::kFailed) FUZZ_CHECK(!r.detail.empty() && r.detail.find('\n') == std::string::npos);
    const Result again = read(source, {choose, kCap});
    FUZZ_CHECK(again.status == r.status && again.data == r.data && again.failure == r.failure &&
               again.detail == r.detail);
    if (r.status == Status::kOk && !r.data.empty()) {
      const std::size_t half = r.data.size() / 2;
      const Result part = read(source, {choose, half});
      FUZZ_CHECK(part.status == Status::kOk || (prefix_may_fail && part.status == Status::kFailed));
      if (part.status == Status::kOk) FUZZ_CHECK(part.data == r.data.substr(0, half));
    }
  }
}

}  // namespace diz::fuzz
