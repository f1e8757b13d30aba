// The UC2 reader on arbitrary bytes, with the real super master (loaded
// once from the project's data file): it must end, give data only with
// success, never more than the cap or the chosen entry's size (and all of
// a member within the cap), a one-line detail with a failure, and the same
// result when asked again. The same bytes are read a second time as the
// parts of an archive that the test writer puts together, so that the
// directory's records are the fuzzer's own and its checksum holds: the
// first two bytes give the length of the decoded directory, which follows;
// the rest is the data its records point into (from offset 29).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "readers/testing/uc2_writer.h"
#include "readers/uc2.h"

namespace {

using diz::readers::Entry;
using diz::readers::Result;
using diz::readers::Status;

const std::string& SuperMaster() {
  static const std::string bytes = [] {
    std::ifstream in(DIZ_UC2_SUPER_MASTER, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    if (!diz::readers::IsSuperMaster(s.str())) {
      std::fprintf(stderr, "no UC2 super master at %s\n", DIZ_UC2_SUPER_MASTER);
      std::abort();
    }
    return s.str();
  }();
  return bytes;
}

struct Pass {
  Result result;
  std::optional<std::size_t> pick;
  std::uint64_t size = 0;
};

// Reads with a chooser of the first regular entry, or of the last.
Pass Run(std::string_view archive, bool last, std::size_t cap) {
  Pass pass;
  diz::readers::MemorySource source(archive);
  const diz::readers::Chooser choose = [&](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
    for (std::size_t n = 0; n < entries.size(); ++n) {
      std::size_t i = last ? entries.size() - 1 - n : n;
      if (entries[i].regular) {
        pass.pick = i;
        pass.size = entries[i].size;
        return i;
      }
    }
    return std::nullopt;
  };
  pass.result = diz::readers::ReadUc2(source, {choose, cap, SuperMaster()});
  return pass;
}

void Check(std::string_view archive) {
  // The full cap, or for one input in four a small one that stops most
  // members early.
  const std::size_t cap = diz::fuzz::HashOf(archive) % 4 == 0 ? 100 : std::size_t{1} << 20;
  for (bool last : {false, true}) {
    Pass a = Run(archive, last, cap);
    const Result& r = a.result;
    if (r.status == Status::kOk) {
      FUZZ_CHECK(a.pick.has_value());
      FUZZ_CHECK(r.data.size() <= cap);
      FUZZ_CHECK(r.data.size() <= a.size);
      FUZZ_CHECK(r.data.size() == std::min<std::uint64_t>(a.size, cap));
    } else {
      FUZZ_CHECK(r.data.empty());
    }
    if (r.status == Status::kFailed) {
      FUZZ_CHECK(!r.detail.empty());
      FUZZ_CHECK(r.detail.find('\n') == std::string::npos);
    }
    Pass b = Run(archive, last, cap);
    FUZZ_CHECK(b.result.status == r.status);
    FUZZ_CHECK(b.result.data == r.data);
    FUZZ_CHECK(b.result.failure == r.failure);
    FUZZ_CHECK(b.result.detail == r.detail);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const diz::fuzz::InputClock clock;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Check(input);
  if (size >= 2) {
    std::size_t n = std::min<std::size_t>(static_cast<std::uint8_t>(input[0]) | static_cast<std::uint8_t>(input[1]) << 8,
                                          size - 2);
    diz::readers::uc2_writer::Archive parts;
    Check(parts.Assemble(input.substr(2 + n), input.substr(2, n), /*matches=*/false));
  }
  return 0;
}
