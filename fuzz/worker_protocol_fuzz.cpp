// The wire form of the calls to the extraction's child on arbitrary bytes:
// no crash, and a call that decodes encodes back to the very bytes it took
// (so no two byte strings read as one call, and nothing is dropped).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "host/worker_protocol.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const diz::fuzz::InputClock clock;
  using namespace diz::worker;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Call call;
  std::size_t used = 0;
  if (DecodeCall(bytes, &call, &used)) {
    FUZZ_CHECK(used >= kNumberSize && used <= size);
    FUZZ_CHECK(EncodeCall(call) == bytes.substr(0, used));
    Call again;
    FUZZ_CHECK(DecodeCallBody(bytes.substr(kNumberSize, used - kNumberSize), &again) && again == call);
  }
  // The body alone, as the child reads it after the size.
  Call body_call;
  if (DecodeCallBody(bytes, &body_call)) FUZZ_CHECK(EncodeCall(body_call).substr(kNumberSize) == bytes);
  return 0;
}
