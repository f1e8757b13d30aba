// The ARC and PAK reader on arbitrary bytes: it picks the first and then
// the last regular member. Data comes only with success, never beyond the
// cap or the member's size; a failure has a one-line reason; a second
// call gives the same result.
#include "fuzz/fuzz_support.h"
#include "readers/arc.h"

namespace {

using diz::readers::Entry;
using diz::readers::Result;
using diz::readers::Status;

constexpr std::size_t kCap = 1 << 20;

void Check(std::string_view archive, bool last) {
  diz::readers::MemorySource source(archive);
  std::optional<Entry> chosen;
  auto choose = [&](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
    chosen.reset();
    for (std::size_t k = 0; k < entries.size(); ++k) {
      std::size_t i = last ? entries.size() - 1 - k : k;
      if (entries[i].regular) {
        chosen = entries[i];
        return i;
      }
    }
    return std::nullopt;
  };
  Result first = diz::readers::ReadArc(source, choose, kCap);
  if (first.status != Status::kOk) FUZZ_CHECK(first.data.empty());
  if (first.status == Status::kOk) {
    FUZZ_CHECK(chosen.has_value());
    FUZZ_CHECK(first.data.size() <= kCap);
    FUZZ_CHECK(first.data.size() <= chosen->size);
  }
  if (first.status == Status::kFailed) {
    FUZZ_CHECK(!first.reason.empty());
    FUZZ_CHECK(first.reason.find('\n') == std::string::npos);
  }
  Result again = diz::readers::ReadArc(source, choose, kCap);
  FUZZ_CHECK(again.status == first.status);
  FUZZ_CHECK(again.data == first.data);
  FUZZ_CHECK(again.reason == first.reason);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view archive(reinterpret_cast<const char*>(data), size);
  Check(archive, false);
  Check(archive, true);
  return 0;
}
