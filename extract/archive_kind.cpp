#include "extract/archive_kind.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "dos/dos_files.h"
#include "dos/io_status.h"
#include "host/file_system.h"
#include "unarchiver/signatures.h"

namespace diz {

namespace {

bool BytesAt(const ProbeBytes& p, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
  return std::equal(bytes.begin(), bytes.end(), p.head + offset);
}

// Each predicate names the evidence it looks for.

// JAR: Ctrl-Z "Jar" Esc NUL at 14, the signature of its main header.
bool IsJar(const ProbeBytes& p) { return BytesAt(p, 14, {0x1A, 'J', 'a', 'r', 0x1B, 0x00}); }

// ACE: "ACE" in the "**ACE**" main-header mark at 7; "NUL" and "ACE" deeper
// in self-extracting stubs.
bool IsAce(const ProbeBytes& p) {
  return BytesAt(p, 9, {'A', 'C', 'E'}) || BytesAt(p, 214, {'N', 'U', 'L'}) || BytesAt(p, 275, {'A', 'C', 'E'});
}

// DWC keeps its mark at the very end of the archive.
bool IsDwc(const ProbeBytes& p) { return p.tail[0] == 'W' && p.tail[1] == 'C'; }

// ZOO: "ZOO x.xx Archive." text header.
bool IsZoo(const ProbeBytes& p) { return BytesAt(p, 0, {'Z', 'O'}); }

// ZIP: "PK" local header; two self-extractor stub marks.
bool IsZip(const ProbeBytes& p) {
  return BytesAt(p, 0, {'P', 'K'}) || BytesAt(p, 48, {0xA3, 0x02, 0xBA, 0x89}) || BytesAt(p, 146, {'Z', 'I', 'P'});
}

// ARC: the header mark 1A and a method byte of 08 (crunched).
bool IsArc(const ProbeBytes& p) { return p.head[0] == 0x1A && p.head[1] == 0x08; }

// PAK: 1A with its own methods 09 to 0B; "rjJ" in its self-extractor.
bool IsPak(const ProbeBytes& p) {
  return (p.head[0] == 0x1A && p.head[1] >= 0x09 && p.head[1] <= 0x0B) || BytesAt(p, 32, {'r', 'j', 'J'});
}

// LHA: "-l" of the method id "-lh?-" at 2; "LHa" in two self-extractors.
bool IsLha(const ProbeBytes& p) {
  return BytesAt(p, 2, {'-', 'l'}) || BytesAt(p, 36, {'L', 'H', 'a'}) || BytesAt(p, 6, {'L', 'H', 'a'});
}

// ARJ: header id 60 EA; "RJSX" in its self-extractor.
bool IsArj(const ProbeBytes& p) { return BytesAt(p, 0, {0x60, 0xEA}) || BytesAt(p, 28, {'R', 'J', 'S', 'X'}); }

// SQZ: "HL" of its "HLSQZ" signature.
bool IsSqz(const ProbeBytes& p) { return BytesAt(p, 0, {'H', 'L'}); }

// RAR: "Rar!" marker block; "RSFX" in its self-extractor.
bool IsRar(const ProbeBytes& p) { return BytesAt(p, 0, {'R', 'a', 'r', '!'}) || BytesAt(p, 28, {'R', 'S', 'F', 'X'}); }

// UC2: "UC2" Ctrl-Z signature.
bool IsUc2(const ProbeBytes& p) { return BytesAt(p, 0, {'U', 'C', '2', 0x1A}); }

struct KindTest {
  ArchiveKind kind;
  bool (*holds)(const ProbeBytes&);
};

// The order settles every overlap: JAR first, then ACE, then DWC's end mark
// before all start marks.
constexpr KindTest kKindTests[] = {
    {kJar, IsJar}, {kAce, IsAce}, {kDwc, IsDwc}, {kZoo, IsZoo}, {kZip, IsZip}, {kArc, IsArc},
    {kPak, IsPak}, {kLha, IsLha}, {kArj, IsArj}, {kSqz, IsSqz}, {kRar, IsRar}, {kUc2, IsUc2},
};

static_assert(kIsoProbeAt == unarc::kIsoMarkAt && kIsoProbeSize == unarc::kIsoMarkSize);
static_assert(kProbeHeadSize >= unarc::kTarBlock && kProbeHeadSize >= kDosProbeSize);

std::string_view HeadOf(const ProbeBytes& p) {
  return std::string_view(reinterpret_cast<const char*>(p.head), kProbeHeadSize);
}

// 7z, CAB and ISO 9660, which the 7-Zip-style stand-in reads.
bool IsSevenZ(const ProbeBytes& p) {
  return unarc::IsSevenZipMark(HeadOf(p)) || unarc::IsCabMark(HeadOf(p)) ||
         unarc::IsIsoMark(std::string_view(reinterpret_cast<const char*>(p.iso), kIsoProbeSize));
}

// A tar header, or a compressed stream that may hold a tar: nothing is
// decoded here.
bool IsTar(const ProbeBytes& p) {
  return unarc::IsTarHeader(HeadOf(p)) || unarc::StreamOf(HeadOf(p)) != unarc::Stream::kNone;
}

// After the DOS table: every one of its rows gave 0.
constexpr KindTest kLaterKindTests[] = {{kSevenZ, IsSevenZ}, {kTar, IsTar}};

}  // namespace

ProbeBytes ReadProbe(std::uint64_t size, const ReadAt& read_at) {
  ProbeBytes p;
  // Every read is attempted whatever the others gave; missing bytes stay 0.
  if (size >= 2 && read_at(size - 2, p.tail, 2) < 2) p.tail[0] = p.tail[1] = 0;
  read_at(0, p.head, kProbeHeadSize);
  if (size > kIsoProbeAt) read_at(kIsoProbeAt, p.iso, kIsoProbeSize);
  return p;
}

ProbeBytes ProbeOf(std::string_view file) {
  return ReadProbe(file.size(), [file](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    if (offset >= file.size()) return std::size_t{0};
    std::size_t got = std::min<std::size_t>(count, file.size() - offset);
    std::memcpy(into, file.data() + offset, got);
    return got;
  });
}

ArchiveKind KindFromProbe(const ProbeBytes& probe) {
  for (const KindTest& test : kKindTests)
    if (test.holds(probe)) return test.kind;
  for (const KindTest& test : kLaterKindTests)
    if (test.holds(probe)) return test.kind;
  return kNotArchive;
}

ArchiveKind DetectArchiveKind(const std::string& path) {
  std::unique_ptr<File> file;
  std::uint64_t size = 0;
  if (NoteIoStatus(OpenByName(path, OpenMode::kRead, LinkRule::kFollow, &file, &size)) != kOk) {
    TakeIoStatus();
    return kNotArchive;
  }
  ProbeBytes probe = ReadProbe(size, [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    std::size_t got = 0;
    NoteIoStatus(file->Read(offset, reinterpret_cast<char*>(into), count, &got));
    return got;
  });
  file.reset();  // closed: a probe has nothing to tell of its close
  TakeIoStatus();
  return KindFromProbe(probe);
}

}  // namespace diz
