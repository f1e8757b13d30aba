#include "readers/zoo.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "readers/bits.h"
#include "readers/budget.h"
#include "readers/crc.h"
#include "readers/le.h"
#include "readers/lh5.h"
#include "readers/lzw.h"

namespace diz::readers {
namespace {

constexpr std::uint32_t kTag = 0xFDC4A7DC;
// Text, tag, the first entry's position and its negation; later versions
// add fields we do not need.
constexpr std::size_t kArchiveHeaderBytes = 32;
// Every entry: tag, type, method, links, date, CRC, sizes, versions,
// deleted flag, structure, comment, 13-byte short name.
constexpr std::size_t kOldEntryBytes = 51;
// Type 2 adds the variable part's length, the time zone and the entry's
// own CRC; the variable part (long name, folder, system, attributes)
// follows.
constexpr std::size_t kNewEntryBytes = 56;
constexpr std::size_t kLinkEnd = 10;  // tag, type, method, next link

std::string UpToNul(std::string_view s) { return std::string(s.substr(0, s.find('\0'))); }

std::string At(std::uint64_t position) { return " at offset " + std::to_string(position); }

struct Member {
  Entry entry;
  int method = 0;
  std::uint64_t data = 0;
  std::uint32_t packed = 0;
  std::uint16_t crc = 0;
};

// The entry's name: the long name when it has one, else the short one,
// after its folder (as stored, ".." and all) and a '/'.
std::string EntryName(std::string_view fixed, std::string_view variable, std::string* why) {
  std::string name = UpToNul(fixed.substr(38, 13));
  std::size_t long_length = variable.size() >= 1 ? static_cast<std::uint8_t>(variable[0]) : 0;
  std::size_t folder_length = variable.size() >= 2 ? static_cast<std::uint8_t>(variable[1]) : 0;
  if (long_length + folder_length == 0) return name;
  if (2 + long_length + folder_length > variable.size()) {
    *why = "names run past their directory entry";
    return {};
  }
  std::string long_name = UpToNul(variable.substr(2, long_length));
  std::string folder = UpToNul(variable.substr(2 + long_length, folder_length));
  if (!long_name.empty()) name = long_name;
  if (!folder.empty()) {
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    name = folder + name;
  }
  return name;
}

// Walks the list of directory entries from the archive header; the
// entries not deleted go to members.
Result Walk(Source& source, std::vector<Member>* members) {
  const std::uint64_t size = source.size();
  std::string header;
  if (!ReadUpTo(source, 0, kArchiveHeaderBytes, &header)) return Unreadable("the archive header");
  if (header.size() < 24 || Le32(header, 20) != kTag) return Damaged("no ZOO archive tag");
  if (header.size() < kArchiveHeaderBytes) return Damaged("archive header cut short");
  // The negated copy of the first entry's position after it is not
  // checked: the walk checks every entry it reaches.
  const std::uint32_t first = Le32(header, 24);
  if (first < kArchiveHeaderBytes) return Damaged("first directory entry inside the archive header");

  std::string fixed, variable;
  for (std::uint64_t at = first;;) {
    if (!ReadUpTo(source, at, kNewEntryBytes, &fixed)) return Unreadable("the directory entry" + At(at));
    if (fixed.size() < kLinkEnd) return Damaged("directory entry cut short" + At(at));
    if (Le32(fixed, 0) != kTag) return Damaged("no directory entry tag" + At(at));
    const std::uint32_t next = Le32(fixed, 6);
    if (next == 0) return Ok();  // the empty entry that ends the list

    const int type = static_cast<std::uint8_t>(fixed[4]);
    if (type != 1 && type != 2) return Damaged("directory entry of unknown type " + std::to_string(type) + At(at));
    const std::size_t fixed_bytes = type == 2 ? kNewEntryBytes : kOldEntryBytes;
    if (fixed.size() < fixed_bytes) return Damaged("directory entry cut short" + At(at));
    variable.clear();
    if (type == 2) {
      const std::size_t variable_bytes = Le16(fixed, 51);
      if (!ReadUpTo(source, at + kNewEntryBytes, variable_bytes, &variable)) {
        return Unreadable("the directory entry" + At(at));
      }
      if (variable.size() < variable_bytes) return Damaged("directory entry cut short" + At(at));
      // The entry's CRC covers all of it, its own two bytes as zeros.
      std::uint16_t crc = Crc16Arc(std::string_view(fixed).substr(0, 54));
      crc = Crc16Arc(std::string_view("\0\0", 2), crc);
      crc = Crc16Arc(variable, crc);
      if (crc != Le16(fixed, 54)) return Damaged("directory entry checksum mismatch" + At(at));
    }

    if (fixed[30] != 1) {  // 1: deleted
      Member m;
      std::string why;
      m.entry.name = EntryName(fixed, variable, &why);
      if (!why.empty()) return Damaged(why + At(at));
      const char last = m.entry.name.empty() ? '/' : m.entry.name.back();
      m.entry.regular = last != '/' && last != '\\';
      m.entry.size = Le32(fixed, 20);
      m.method = static_cast<std::uint8_t>(fixed[5]);
      m.data = Le32(fixed, 10);
      m.packed = Le32(fixed, 24);
      m.crc = Le16(fixed, 18);
      members->push_back(std::move(m));
    }

    // Each link moves past the entry it is in, so the walk ends.
    if (next < at + fixed_bytes + variable.size()) return Damaged("directory link does not move forward" + At(at));
    if (next >= size) return Damaged("directory link past the end of the archive" + At(at));
    at = next;
  }
}

// Method 1: LZW with codes of 9 to 13 bits, least significant bit first,
// 256 to clear the table and 257 to end, in one continuous bit stream.
// A failure's detail ends where the member's name is to follow.
Result DecodeLzw(Source& source, const Member& m, std::size_t want, std::string* out) {
  LzwOptions options;
  options.min_width = 9;
  options.max_width = 13;
  options.clear_code = 256;
  options.end_code = 257;
  options.first_code = 258;
  ByteStream bytes(source, m.data, m.packed);
  LzwDecoder lzw(bytes, options);
  while (out->size() < want) {
    switch (lzw.Next(*out)) {
      case LzwStep::kCode:
        continue;
      case LzwStep::kEnd:
        return Damaged("compressed data ends early");
      case LzwStep::kEndOfData:
        return bytes.read_error() ? Unreadable("compressed data") : Damaged("compressed data cut short");
      case LzwStep::kBadCode:
        return Damaged("bad code in compressed data");
    }
  }
  out->resize(want);  // the last string may reach past the member
  return bytes.read_error() ? Unreadable("compressed data") : Ok();
}

Result Extract(Source& source, const Member& m, std::size_t cap, WorkBudget& budget) {
  const std::string name = ShownName(m.entry.name);
  if (m.method > 2) return Unsupported("method " + std::to_string(m.method) + " in " + name);
  const std::uint64_t size = source.size();
  if (m.data > size || m.packed > size - m.data) return Damaged("data of " + name + " cut short");
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(m.entry.size, cap));
  std::string data;
  Result step = Ok();
  switch (m.method) {
    case 0:
      if (m.packed < m.entry.size) return Damaged("stored " + name + " shorter than its size");
      data.resize(want);
      if (!source.ReadAt(m.data, data.data(), want)) return Unreadable("the data of " + name);
      break;
    case 1:
      step = DecodeLzw(source, m, want, &data);
      break;
    default:  // 2, -lh5-
      step = DecodeLzh(source, m.data, m.packed, want, LzhOptions{13}, budget, &data);
      break;
  }
  if (step.status != Status::kOk) {
    step.detail += " in " + name;
    return step;
  }
  if (m.entry.size <= cap && Crc16Arc(data) != m.crc) return Damaged("checksum mismatch in " + name);
  return Ok(std::move(data));
}

}  // namespace

Result ReadZoo(Source& source, const Request& request) {
  std::vector<Member> members;
  if (Result walk = Walk(source, &members); walk.status != Status::kOk) return walk;
  std::optional<std::size_t> pick = Pick(request.choose, members, [](const Member& m) { return m.entry; });
  if (!pick) return NotFound();
  // LZW's work follows its output; the -lh5- blocks' tables cost from it.
  WorkBudget budget(source.size());
  return Extract(source, members[*pick], request.cap, budget);
}

}  // namespace diz::readers
