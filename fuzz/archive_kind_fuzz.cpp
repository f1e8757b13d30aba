// Archive detection on arbitrary bytes: the probe takes the bytes it should;
// the probe of the file through the host gives the kind of its bytes held
// in memory, within the kinds there are, and leaves no file open and
// IoStatus clear; bytes the probe does not look at do not change the kind.
#include "dos/io_status.h"
#include "extract/archive_kind.h"
#include "fuzz/fuzz_support.h"

using namespace diz;
using namespace diz::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const diz::fuzz::InputClock clock;
  MemoryHost& host = TheMemoryHost();
  std::string file(reinterpret_cast<const char*>(data), size);
  // The probe: the first 278 bytes and the last two, zeros for what is not
  // there (both last bytes for a file shorter than two).
  const ProbeBytes probe = ProbeOf(file);
  for (std::size_t i = 0; i < kProbeHeadSize; ++i)
    FUZZ_CHECK(probe.head[i] == (i < size ? data[i] : 0));
  FUZZ_CHECK(probe.tail[0] == (size >= 2 ? data[size - 2] : 0));
  FUZZ_CHECK(probe.tail[1] == (size >= 2 ? data[size - 1] : 0));
  const ArchiveKind kind = KindFromProbe(probe);
  FUZZ_CHECK(kind <= kLastKind);

  host.Reset();
  host.dirs.insert("area/");
  host.files["area/X.ZIP"] = file;
  FUZZ_CHECK(DetectArchiveKind("area/X.ZIP") == kind);
  FUZZ_CHECK(IoStatus == 0);
  FUZZ_CHECK(host.OpenCount() == 0);
  FUZZ_CHECK(host.files["area/X.ZIP"] == file);
  // Found under another case of its name, as DOS would.
  FUZZ_CHECK(DetectArchiveKind("area/x.zip") == kind);
  FUZZ_CHECK(DetectArchiveKind("area/MISSING.ZIP") == kNotArchive);
  FUZZ_CHECK(IoStatus == 0);

  if (file.size() > kProbeHeadSize + 2) {
    for (std::size_t at = kProbeHeadSize; at < file.size() - 2; at += 97) file[at] ^= 0x5A;
    FUZZ_CHECK(KindFromProbe(ProbeOf(file)) == kind);
  }
  return 0;
}
