// Archive detection on arbitrary bytes: the probe takes the bytes it should;
// the probe of the file through the host gives the kind of its bytes held
// in memory, within the kinds there are, and leaves no file open and
// IoStatus clear; bytes the probe does not look at do not change the kind.
// Today's kinds follow the DOS table: a plain model of their marks (the
// 7z, CAB and ISO 9660 signatures; a tar header's checksum; the magic of
// gzip, bzip2, xz and zstd) gives the kind wherever the table gives 0,
// and the ISO mark far in the file changes no DOS kind.
#include <algorithm>
#include <cstring>

#include "dos/io_status.h"
#include "extract/archive_kind.h"
#include "fuzz/fuzz_support.h"

using namespace diz;
using namespace diz::fuzz;

namespace {

bool Starts(const std::uint8_t* bytes, const char* mark, std::size_t n) { return std::memcmp(bytes, mark, n) == 0; }

// The checksum rule spelled out: the field's octal number, blanks before
// it, only NUL and blanks after it, against both sums of the block with
// the field as eight blanks.
bool PlainTarHeader(const std::uint8_t* block) {
  if (std::all_of(block, block + 512, [](std::uint8_t b) { return b == 0; })) return false;
  long unsigned_sum = 0, signed_sum = 0;
  for (int i = 0; i < 512; ++i) {
    const int b = i >= 148 && i < 156 ? ' ' : block[i];
    unsigned_sum += b;
    signed_sum += b < 128 ? b : b - 256;
  }
  int i = 148;
  while (i < 156 && block[i] == ' ') ++i;
  if (i == 156 || block[i] < '0' || block[i] > '7') return false;
  long field = 0;
  for (; i < 156 && block[i] >= '0' && block[i] <= '7'; ++i) field = field * 8 + (block[i] - '0');
  for (; i < 156; ++i)
    if (block[i] != ' ' && block[i] != 0) return false;
  return field == unsigned_sum || field == signed_sum;
}

ArchiveKind PlainLaterKind(const ProbeBytes& p) {
  const std::uint8_t* h = p.head;
  if (Starts(h, "7z\xBC\xAF\x27\x1C", 6) || Starts(h, "MSCF", 4) || Starts(p.iso, "CD001", 5)) return kSevenZ;
  if (PlainTarHeader(h) || Starts(h, "\x1F\x8B", 2) || (Starts(h, "BZh", 3) && h[3] >= '1' && h[3] <= '9') ||
      Starts(h, "\xFD" "7zXZ\0", 6) || Starts(h, "\x28\xB5\x2F\xFD", 4))
    return kTar;
  return kNotArchive;
}

bool IsDosKind(ArchiveKind kind) { return kind >= kDwc && kind <= kAce; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const diz::fuzz::InputClock clock;
  MemoryHost& host = TheMemoryHost();
  std::string file(reinterpret_cast<const char*>(data), size);
  // The probe: the first 512 bytes, the last two and the five at 32769,
  // zeros for what is not there (both last bytes for a file shorter than
  // two).
  const ProbeBytes probe = ProbeOf(file);
  for (std::size_t i = 0; i < kProbeHeadSize; ++i)
    FUZZ_CHECK(probe.head[i] == (i < size ? data[i] : 0));
  FUZZ_CHECK(probe.tail[0] == (size >= 2 ? data[size - 2] : 0));
  FUZZ_CHECK(probe.tail[1] == (size >= 2 ? data[size - 1] : 0));
  for (std::size_t i = 0; i < kIsoProbeSize; ++i)
    FUZZ_CHECK(probe.iso[i] == (kIsoProbeAt + i < size ? data[kIsoProbeAt + i] : 0));
  const ArchiveKind kind = KindFromProbe(probe);
  FUZZ_CHECK(kind <= kLastKind);
  if (!IsDosKind(kind)) FUZZ_CHECK(kind == PlainLaterKind(probe));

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

  // The same bytes with the ISO mark at 32769 and zeros up to it and
  // after it: a DOS kind stays (DWC's end mark aside, which the zeros
  // move), any other becomes ISO's, through the host's reads too.
  if (size < kIsoProbeAt && kind != kDwc) {
    std::string iso = file;
    iso.resize(kIsoProbeAt + 2048, '\0');
    iso.replace(kIsoProbeAt, kIsoProbeSize, "CD001");
    const ArchiveKind with_mark = KindFromProbe(ProbeOf(iso));
    FUZZ_CHECK(with_mark == (IsDosKind(kind) ? kind : kSevenZ));
    host.files["area/X.ISO"] = iso;
    FUZZ_CHECK(DetectArchiveKind("area/X.ISO") == with_mark);
    FUZZ_CHECK(host.OpenCount() == 0);
  }

  if (file.size() > kProbeHeadSize + 2) {
    for (std::size_t at = kProbeHeadSize; at < file.size() - 2; at += 97)
      if (at < kIsoProbeAt || at >= kIsoProbeAt + kIsoProbeSize) file[at] ^= 0x5A;
    FUZZ_CHECK(KindFromProbe(ProbeOf(file)) == kind);
  }
  return 0;
}
