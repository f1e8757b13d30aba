#include "readers/dwc.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "readers/bits.h"
#include "readers/budget.h"
#include "readers/crc.h"
#include "readers/le.h"
#include "readers/lzw.h"

namespace diz::readers {
namespace {

constexpr std::size_t kTrailer = 27;    // the trailer's known fields
constexpr std::size_t kMinHeader = 30;  // member header up to its method byte
constexpr std::size_t kCrcHeader = 34;  // header size that holds the CRC-16
constexpr std::size_t kNameField = 13;
constexpr std::uint32_t kMaxMembers = 0xFFFF;
constexpr int kCrunched = 1, kStored = 2;
constexpr int kEncrypted = 0x4;  // in the method byte's high nibble

struct Member {
  std::string name;
  std::uint32_t original = 0, packed = 0;
  std::uint64_t data = 0;
  int method = 0, flags = 0;
  bool has_crc = false;
  std::uint16_t crc = 0;
};

// The CRC-16 of count bytes from pos, read in pieces; false on a read
// error.
bool CrcOf(Source& source, std::uint64_t pos, std::uint64_t count, std::uint16_t* crc) {
  std::uint16_t c = 0;
  std::string piece;
  while (count > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, 65536));
    if (!ReadUpTo(source, pos, n, &piece) || piece.size() != n) return false;
    c = Crc16Arc(piece, c);
    pos += n;
    count -= n;
  }
  *crc = c;
  return true;
}

// One member header of the directory; false when it cannot be one (a name
// without its NUL or with control bytes, data outside the members' area).
bool ParseMember(Source& source, const unsigned char* h, std::size_t header_size, std::uint64_t data_end, Member* m) {
  const unsigned char* nul = std::find(h, h + kNameField, 0);
  if (nul == h || nul == h + kNameField) return false;
  for (const unsigned char* p = h; p != nul; ++p) {
    if (*p < 0x20) return false;
  }
  m->name.assign(reinterpret_cast<const char*>(h), static_cast<std::size_t>(nul - h));
  m->original = Le32(h + 13);
  m->packed = Le32(h + 21);
  m->data = Le32(h + 25);
  m->method = h[29] & 0x0F;
  m->flags = h[29] >> 4;
  const std::size_t comment = header_size > 30 ? h[30] : 0;
  const std::size_t path = header_size > 31 ? h[31] : 0;
  m->has_crc = header_size >= kCrcHeader;
  if (m->has_crc) m->crc = Le16(h + 32);
  if (m->data > data_end || m->packed > data_end - m->data) return false;
  // The path (its length counts a NUL) and the comment follow the data.
  const std::uint64_t after = m->data + m->packed;
  const std::uint64_t tail = (path > 0 ? path - 1 : 0) + (comment > 0 ? comment - 1 : 0);
  if (tail > data_end - after) return false;
  if (path > 1) {
    std::string folder;
    if (!ReadUpTo(source, after, path - 1, &folder) || folder.size() != path - 1) return false;
    folder.resize(std::min(folder.size(), folder.find('\0')));
    if (!folder.empty()) {
      if (folder.back() != '\\' && folder.back() != '/') folder.push_back('\\');
      m->name = folder + m->name;
    }
  }
  return true;
}

// Reads the directory of count headers from dir_start; false when one
// of them is no member header.
bool ReadDirectory(Source& source, std::uint64_t dir_start, std::uint32_t count, std::size_t header_size,
                   std::vector<Member>* members) {
  ByteStream bytes(source, dir_start, std::uint64_t{count} * header_size);
  std::vector<unsigned char> h(header_size);
  members->clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    for (unsigned char& b : h) b = bytes.Byte();
    if (bytes.overrun()) return false;
    Member m;
    if (!ParseMember(source, h.data(), header_size, dir_start, &m)) return false;
    members->push_back(std::move(m));
  }
  return true;
}

// Crunched data: LZW with codes most significant bit first, 9 bits wide
// and growing (one code before the table needs it) to 14, new strings from
// code 256, no clear and no end code. After the 256th code and every 512
// codes from there one more code follows that is not data: 0 there is
// known to mean nothing; any other value is not understood, and neither is
// what follows once the table is full: both are refused, not guessed.
// Where such a code falls on a width change, it may be read at the new
// width (extra_at_new_width) or at the old one.
// A crunched code that could not be read: the packed data ran out, or the
// source gave an error.
Result CutOrUnreadable(const ByteStream& bytes, const std::string& name) {
  return bytes.read_error() ? Unreadable(name) : Damaged("crunched data cut short in " + name);
}

// Both readings decode the member, each string costing from the budget.
Result Uncrunch(Source& source, const Member& m, std::size_t want, bool extra_at_new_width, WorkBudget& work) {
  constexpr int kMaxWidth = 14, kTable = 1 << kMaxWidth;
  constexpr std::uint64_t kExtraEvery = 512, kExtraAt = 256;
  const std::string name = ShownName(m.name);
  Result u = Ok();
  ByteStream bytes(source, m.data, m.packed);
  MsbBits bits(bytes);
  const std::uint64_t budget = std::uint64_t{8} * m.packed;
  std::uint64_t used = 0;  // bits taken
  LzwStrings strings(kTable);
  strings.SetByteRoots();
  int width = 9, next = 256, prev = LzwStrings::kNone;
  auto grow = [&] {
    if (width < kMaxWidth && next >= (1 << width) - 1) ++width;
  };
  auto read = [&](int* code) {
    if (used + static_cast<std::uint64_t>(width) > budget) return false;
    *code = static_cast<int>(bits.Read(width));
    used += static_cast<std::uint64_t>(width);
    return !bytes.read_error();
  };
  std::uint64_t codes = 0;
  while (u.data.size() < want) {
    if (work.exhausted()) return Damaged(OverBudget(name));
    if (next >= kTable) return Unsupported("crunched data in " + name + " goes on past a full table");
    grow();
    int code = 0;
    if (!read(&code)) return CutOrUnreadable(bytes, name);
    if (prev == LzwStrings::kNone) {
      if (code > 255) return Damaged("bad crunched code in " + name);
    } else {
      if (code > next) return Damaged("bad crunched code in " + name);
      // The new string is the previous one and the first byte of this
      // one, which is the previous one's own when this is the new string.
      strings.Set(next, prev, code < next ? strings.First(code) : strings.First(prev));
      ++next;
    }
    work.Spend(strings.Length(code));
    strings.Append(code, u.data);
    prev = code;
    if (++codes % kExtraEvery == kExtraAt && u.data.size() < want) {
      if (extra_at_new_width) grow();
      int extra = 0;
      if (!read(&extra)) return CutOrUnreadable(bytes, name);
      if (extra != 0) return Unsupported("crunched data in " + name + " holds a code of unknown meaning");
    }
  }
  if (m.original <= want) {
    // The whole member: its last string ends it, and at most a byte of
    // the packed data is left over.
    if (u.data.size() != want) return Damaged("crunched data longer than " + name);
    if (budget - used >= 16) return Damaged("crunched data of " + name + " ends early");
  }
  u.data.resize(want);
  return u;
}

}  // namespace

Result ReadDwc(Source& source, const Request& request) {
  const std::uint64_t size = source.size();
  unsigned char t[kTrailer];
  if (size < kTrailer) return Damaged("no DWC trailer");
  if (!source.ReadAt(size - kTrailer, reinterpret_cast<char*>(t), kTrailer)) return Unreadable("the trailer");
  if (std::string_view(reinterpret_cast<char*>(t + 24), 3) != "DWC") return Damaged("no DWC trailer");
  const std::uint64_t trailer_size = Le16(t);
  const std::size_t header_size = t[2];
  if (trailer_size < kTrailer || trailer_size > size || header_size < kMinHeader) {
    return Damaged("bad DWC trailer");
  }
  // The member count: taken whole up to 65535, else its low 16 bits
  // (what some readers take of it).
  const std::uint32_t stated = Le32(t + 20);
  const std::uint32_t count = stated <= kMaxMembers ? stated : stated & 0xFFFFu;
  if (count > (size - trailer_size) / header_size) return Damaged("DWC member count does not fit");
  std::vector<Member> members;
  const std::uint64_t dir_start = size - trailer_size - std::uint64_t{count} * header_size;
  if (!ReadDirectory(source, dir_start, count, header_size, &members)) {
    return Damaged("bad DWC directory");
  }

  const std::optional<std::size_t> pick =
      Pick(request.choose, members, [](const Member& m) { return Entry{m.name, true, m.original, true}; });
  if (!pick) return NotFound();
  const Member& m = members[*pick];
  const std::string name = ShownName(m.name);
  if (m.flags & kEncrypted) return Unsupported("encrypted member in " + name);
  if (m.method != kStored && m.method != kCrunched) {
    return Unsupported("method " + std::to_string(m.method) + " in " + name);
  }
  const std::size_t cap = request.cap;
  const bool whole = m.original <= cap;
  // The checksum covers the packed bytes, so it is checked before any
  // decoding; a member longer than cap is not read whole for it.
  if (whole && m.has_crc) {
    std::uint16_t crc = 0;
    if (!CrcOf(source, m.data, m.packed, &crc)) return Unreadable(name);
    if (crc != m.crc) return Damaged("checksum mismatch in " + name);
  }
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(m.original, cap));
  Result result = Ok();
  if (m.method == kStored) {
    if (m.packed != m.original) return Damaged("stored sizes differ in " + name);
    if (!ReadUpTo(source, m.data, want, &result.data) || result.data.size() != want) return Unreadable(name);
    return result;
  }
  if (whole && !m.has_crc) return Unsupported("crunched " + name + " without a checksum");
  // Both readings of the extra codes; one that decodes consistently is
  // taken, and two that do and differ are refused.
  WorkBudget work(size);
  Result first = Uncrunch(source, m, want, true, work);
  Result second = Uncrunch(source, m, want, false, work);
  const bool first_ok = first.status == Status::kOk, second_ok = second.status == Status::kOk;
  if (first_ok && second_ok && first.data != second.data) {
    return Unsupported("crunched data in " + name + " reads two ways");
  }
  if (!first_ok && !second_ok) return first;
  return first_ok ? std::move(first) : std::move(second);
}

}  // namespace diz::readers
