// The ACE reader on arbitrary bytes: it ends, gives data only with kOk,
// never more than the cap or the chosen member's size, and the same
// outcome when asked again. Two passes: the first regular member, then
// the last (which in a solid archive decodes every member before it).
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "readers/ace.h"

namespace {

constexpr std::size_t kCap = 1 << 20;

void Pass(std::string_view archive, bool last) {
  std::optional<diz::readers::Entry> chosen;
  diz::readers::Chooser choose = [&](const std::vector<diz::readers::Entry>& entries) -> std::optional<std::size_t> {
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
  diz::readers::Result r = diz::readers::ReadAce(source, choose, kCap);
  if (r.status != diz::readers::Status::kOk) FUZZ_CHECK(r.data.empty());
  if (r.status == diz::readers::Status::kFailed) FUZZ_CHECK(!r.reason.empty() && r.reason.find('\n') == std::string::npos);
  if (r.status == diz::readers::Status::kOk) {
    FUZZ_CHECK(chosen.has_value());
    FUZZ_CHECK(r.data.size() <= kCap);
    FUZZ_CHECK(r.data.size() <= chosen->size);
    // Whole unless the cap cut it.
    FUZZ_CHECK(r.data.size() == std::min<std::uint64_t>(chosen->size, kCap));
  }
  diz::readers::MemorySource again_source(archive);
  diz::readers::Result again = diz::readers::ReadAce(again_source, choose, kCap);
  FUZZ_CHECK(again.status == r.status);
  FUZZ_CHECK(again.data == r.data);
  FUZZ_CHECK(again.reason == r.reason);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view archive(reinterpret_cast<const char*>(data), size);
  Pass(archive, false);
  Pass(archive, true);
  return 0;
}
