// The ZOO reader on arbitrary bytes: it must end without a fault, give data
// only with kOk, never more than the cap or the chosen member's size, and
// answer a second call the same way. Each input is read choosing the first
// regular entry, then the last.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "readers/source.h"
#include "readers/zoo.h"

namespace {

using diz::readers::Entry;
using diz::readers::Result;
using diz::readers::Status;

constexpr std::size_t kCap = 1 << 20;

void Check(std::string_view archive, bool last) {
  std::optional<Entry> chosen;
  auto choose = [&](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
    std::optional<std::size_t> pick;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].regular) continue;
      pick = i;
      if (!last) break;
    }
    if (pick) chosen = entries[*pick];
    return pick;
  };
  diz::readers::MemorySource source(archive);
  Result r = diz::readers::ReadZoo(source, choose, kCap);
  if (r.status != Status::kOk) FUZZ_CHECK(r.data.empty());
  if (r.status == Status::kNotFound) FUZZ_CHECK(!chosen);
  if (r.status == Status::kOk) {
    FUZZ_CHECK(chosen);
    FUZZ_CHECK(r.data.size() <= kCap);
    FUZZ_CHECK(r.data.size() <= chosen->size);
  }
  if (r.status == Status::kFailed) FUZZ_CHECK(!r.reason.empty() && r.reason.find('\n') == std::string::npos);
  diz::readers::MemorySource again(archive);
  Result s = diz::readers::ReadZoo(again, choose, kCap);
  FUZZ_CHECK(s.status == r.status && s.data == r.data && s.reason == r.reason);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view archive(reinterpret_cast<const char*>(data), size);
  Check(archive, false);
  Check(archive, true);
  return 0;
}
