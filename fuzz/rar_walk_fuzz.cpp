// The RAR header walk on arbitrary bytes: it must end (no header may send
// it back to one it has seen), and find no more CRCs than the bytes can
// hold file headers.
#include "fuzz/fuzz_support.h"
#include "unarchiver/rar_crc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const diz::fuzz::InputClock clock;
  std::string_view archive(reinterpret_cast<const char*>(data), size);
  std::optional<std::vector<std::uint32_t>> crcs = diz::unarc::RarFileCrcsOf(archive);
  // A file header takes at least 32 bytes, after the 7-byte marker.
  if (crcs) FUZZ_CHECK(crcs->size() <= size / 32 + 1);
  return 0;
}
