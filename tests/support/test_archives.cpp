#include "tests/support/test_archives.h"

#include <zlib.h>

#include <algorithm>

#include "readers/testing/le_bytes.h"

namespace diz::testing {
namespace {

using diz::readers::testing::Add16;
using diz::readers::testing::Add32;
using diz::readers::testing::Put16;

void Add8(std::string& s, unsigned v) { s += static_cast<char>(v & 0xff); }

std::string WithSeparator(const std::string& name, char sep) {
  std::string out = name;
  std::replace(out.begin(), out.end(), '/', sep);
  return out;
}

constexpr std::uint32_t kDosTime = 0x5A8E6000;  // 2025-04-14 12:00

// Shrink codes are 9 bits wide until the stream says otherwise; writing
// every byte as its literal code keeps them there.
std::string ShrinkLiterals(std::string_view data) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : data) {
    acc |= static_cast<std::uint32_t>(c) << bits;
    bits += 9;
    while (bits >= 8) {
      Add8(out, acc);
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) Add8(out, acc);
  return out;
}

std::string Zip(const std::vector<Member>& members, bool shrink) {
  std::string out, central;
  for (const Member& m : members) {
    const std::string name = m.kind == Kind::kDir ? m.name + "/" : m.name;
    const bool shrunk = shrink && m.kind == Kind::kFile;
    const std::string packed = shrunk ? ShrinkLiterals(m.data) : m.data;
    const std::uint32_t crc = Crc32(m.data);
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    Add32(out, 0x04034b50);
    Add16(out, 10);
    Add16(out, 0);
    Add16(out, shrunk ? 1 : 0);
    Add32(out, kDosTime);
    Add32(out, crc);
    Add32(out, packed.size());
    Add32(out, m.data.size());
    Add16(out, name.size());
    Add16(out, 0);
    out += name;
    out += packed;
    Add32(central, 0x02014b50);
    Add16(central, 0x0314);  // made by Unix, so the mode below counts
    Add16(central, 10);
    Add16(central, 0);
    Add16(central, shrunk ? 1 : 0);
    Add32(central, kDosTime);
    Add32(central, crc);
    Add32(central, packed.size());
    Add32(central, m.data.size());
    Add16(central, name.size());
    Add16(central, 0);
    Add16(central, 0);
    Add16(central, 0);
    Add16(central, 0);
    const std::uint32_t mode =
        m.kind == Kind::kDir ? 040755 : m.kind == Kind::kSymlink ? 0120777 : 0100644;
    Add32(central, (mode << 16) | (m.kind == Kind::kDir ? 0x10 : 0));
    Add32(central, offset);
    central += name;
  }
  const std::uint32_t central_at = static_cast<std::uint32_t>(out.size());
  out += central;
  Add32(out, 0x06054b50);
  Add16(out, 0);
  Add16(out, 0);
  Add16(out, members.size());
  Add16(out, members.size());
  Add32(out, central.size());
  Add32(out, central_at);
  Add16(out, 0);
  return out;
}

// LHA: level 0 and 1 carry the path in the name with '\'; level 2 puts
// folders in their own extension with 0xFF between them.
std::string Lha(const std::vector<Member>& members, int level, const std::string& method_for_files) {
  std::string out;
  for (const Member& m : members) {
    const bool dir = m.kind == Kind::kDir;
    const std::string method = dir ? "-lhd-" : method_for_files;
    const std::string& data = dir ? std::string() : m.data;
    const std::uint16_t crc = Crc16(data);
    std::string h;
    if (level < 2) {
      std::string name = WithSeparator(m.name, '\\');
      if (dir) name += '\\';
      Add8(h, 0);  // size, filled below
      Add8(h, 0);  // checksum
      h += method;
      const std::size_t ext = level == 1 ? 0 : 0;
      Add32(h, data.size() + ext);
      Add32(h, data.size());
      Add32(h, kDosTime);
      Add8(h, dir ? 0x10 : 0x20);
      Add8(h, level);
      Add8(h, name.size());
      h += name;
      Add16(h, crc);
      if (level == 1) {
        Add8(h, 'M');
        Add16(h, 0);  // no extension headers
      }
      h[0] = static_cast<char>(h.size() - 2);
      unsigned sum = 0;
      for (std::size_t i = 2; i < h.size(); ++i) sum += static_cast<unsigned char>(h[i]);
      h[1] = static_cast<char>(sum & 0xff);
    } else {
      std::string dirname, base = m.name;
      std::size_t slash = m.name.rfind('/');
      if (dir) {
        dirname = WithSeparator(m.name, '\xff') + '\xff';
        base.clear();
      } else if (slash != std::string::npos) {
        dirname = WithSeparator(m.name.substr(0, slash), '\xff') + '\xff';
        base = m.name.substr(slash + 1);
      }
      Add16(h, 0);  // total size, filled below
      h += method;
      Add32(h, data.size());
      Add32(h, data.size());
      Add32(h, 1744632000);
      Add8(h, 0x20);
      Add8(h, 2);
      Add16(h, crc);
      Add8(h, 'U');
      std::vector<std::string> exts;
      exts.push_back(std::string("\x00\x00\x00", 3));  // header CRC, set below
      exts.push_back("\x01" + base);
      if (!dirname.empty()) exts.push_back("\x02" + dirname);
      if (m.kind == Kind::kSymlink) {
        exts.back() = "\x01" + base + "|" + m.data;
        std::string perm = "\x50";
        Add16(perm, 0120777);
        exts.push_back(perm);
      }
      std::size_t crc_at = 0;
      for (const std::string& e : exts) {
        Add16(h, e.size() + 2);
        if (e[0] == 0) crc_at = h.size() + 1;
        h += e;
      }
      Add16(h, 0);
      Put16(h, 0, h.size());
      Put16(h, crc_at, Crc16(h));
    }
    out += h;
    if (m.kind != Kind::kSymlink || level < 2) out += data;
  }
  out += '\0';
  return out;
}

// ZOO: the archive header, then a chain of directory entries, the last
// one empty.
std::string Zoo(const std::vector<Member>& members) {
  constexpr std::uint32_t kTag = 0xFDC4A7DC;
  std::string out = "ZOO 2.10 Archive.\x1a";
  out.resize(20, '\0');
  Add32(out, kTag);
  Add32(out, 34);
  Add32(out, static_cast<std::uint32_t>(-34));
  Add8(out, 2);
  Add8(out, 0);
  for (const Member& m : members) {
    std::string dirname, base = m.name;
    std::size_t slash = m.name.rfind('/');
    if (slash != std::string::npos) {
      dirname = m.name.substr(0, slash);
      base = m.name.substr(slash + 1);
    }
    std::string short_name = base.substr(0, 12);
    short_name.resize(13, '\0');
    std::string var;
    Add8(var, base.size());
    Add8(var, dirname.size());
    var += base;
    var += dirname;
    Add16(var, 0);  // system id: MS-DOS
    const std::size_t entry_size = 56 + 2 + 1 + 2 + var.size() - 5;
    const std::size_t entry_at = out.size();
    const std::size_t data_at = entry_at + 4 + 1 + 1 + 4 + 4 + 2 + 2 + 2 + 4 + 4 + 4 + 4 + 2 +
                                13 + 2 + 1 + 2 + var.size();
    (void)entry_size;
    std::string e;
    Add32(e, kTag);
    Add8(e, 2);  // entry type 2: long names and folders
    Add8(e, 0);  // stored
    Add32(e, data_at + m.data.size());
    Add32(e, data_at);
    Add16(e, 0x5A8E);  // date
    Add16(e, 0x6000);  // time
    Add16(e, Crc16(m.data));
    Add32(e, m.data.size());
    Add32(e, m.data.size());
    Add8(e, 2);
    Add8(e, 1);
    Add8(e, 0);  // not deleted
    Add8(e, 0);
    Add32(e, 0);  // no comment
    Add16(e, 0);
    e += short_name;
    Add16(e, var.size());
    Add8(e, 127);  // no time zone
    Add16(e, 0);   // entry CRC, set below
    const std::size_t crc_at = e.size() - 2;
    e += var;
    Put16(e, crc_at, Crc16(e));
    out += e;
    out += m.data;
  }
  // The closing entry: a tag and zeros.
  Add32(out, kTag);
  out.append(51 - 4, '\0');
  return out;
}

std::string Rar(const std::vector<Member>& members) {
  std::string out("Rar!\x1a\x07\x00", 7);
  auto block = [&out](std::string body) {  // body starts at HEAD_TYPE
    std::string b;
    Add16(b, Crc32(body) & 0xffff);
    b += body;
    out += b;
  };
  std::string main;
  Add8(main, 0x73);
  Add16(main, 0);
  Add16(main, 13);
  Add16(main, 0);
  Add32(main, 0);
  block(main);
  for (const Member& m : members) {
    const std::string name = WithSeparator(m.name, m.kind == Kind::kSymlink ? '/' : '\\');
    const bool unix_host = m.kind == Kind::kSymlink;
    std::string h;
    Add8(h, 0x74);
    Add16(h, 0x8000 | (m.kind == Kind::kDir ? 0x00E0 : 0));
    Add16(h, 32 + name.size());
    Add32(h, m.data.size());
    Add32(h, m.data.size());
    Add8(h, unix_host ? 3 : 0);
    Add32(h, Crc32(m.data));
    Add32(h, kDosTime);
    Add8(h, 20);
    Add8(h, 0x30);  // stored
    Add16(h, name.size());
    Add32(h, m.kind == Kind::kSymlink ? 0120777 : m.kind == Kind::kDir ? 0x10 : 0x20);
    h += name;
    block(h);
    out += m.data;
  }
  block(std::string("\x7b\x00\x40\x07\x00", 5));
  return out;
}

// ACE keeps the CRC-32 register as it stands, without the final
// inversion, for the data and (its low half) for each header.
std::uint32_t AceCrc(std::string_view s) { return ~Crc32(s); }

// ACE 1.0: a main header, then per member a file header followed by the
// stored data. unace 1.2b as Debian builds it counts the data size twice
// when it checks a file header's length, and skips (silently ending the
// listing at) headers with fewer than four bytes after the name: four
// reserved zero bytes there keep every header readable. ACE has no links;
// a link member is stored as a file holding its target.
std::string Ace(const std::vector<Member>& members) {
  std::string out;
  auto block = [&out](const std::string& body) {  // body starts at HEAD_TYPE
    Add16(out, AceCrc(body) & 0xffff);
    Add16(out, body.size());
    out += body;
  };
  std::string main;
  Add8(main, 0);   // main header
  Add16(main, 0);  // flags: not solid, one volume, no comment
  main += "**ACE**";
  Add8(main, 10);  // version to extract
  Add8(main, 10);  // version made by
  Add8(main, 0);   // host: MS-DOS
  Add8(main, 0);   // volume
  Add32(main, kDosTime);
  main.append(8, '\0');
  Add8(main, 0);  // no AV string
  block(main);
  for (const Member& m : members) {
    const bool dir = m.kind == Kind::kDir;
    const std::string_view data = dir ? std::string_view() : std::string_view(m.data);
    const std::string name = WithSeparator(m.name, '\\');
    std::string h;
    Add8(h, 1);        // file header
    Add16(h, 0x0001);  // the data size below is the block's ADDSIZE
    Add32(h, data.size());
    Add32(h, data.size());
    Add32(h, kDosTime);
    Add32(h, dir ? 0x10 : 0x20);
    Add32(h, AceCrc(data));
    Add32(h, 0);  // stored
    Add16(h, 0);
    Add16(h, name.size());
    h += name;
    Add32(h, 0);
    block(h);
    out += data;
  }
  return out;
}

}  // namespace

std::uint32_t Crc32(std::string_view data) {
  return static_cast<std::uint32_t>(
      crc32_z(0L, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

std::uint16_t Crc16(std::string_view data) {
  std::uint16_t crc = 0;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xA001 & (0u - (crc & 1u)));
  }
  return crc;
}

std::string MakeArchive(Layout layout, const std::vector<Member>& members) {
  switch (layout) {
    case Layout::kZipStored: return Zip(members, false);
    case Layout::kZipShrunk: return Zip(members, true);
    case Layout::kLha0: return Lha(members, 0, "-lh0-");
    case Layout::kLha1: return Lha(members, 1, "-lh0-");
    case Layout::kLha2: return Lha(members, 2, "-lh0-");
    case Layout::kLhaPm0: return Lha(members, 2, "-pm0-");
    case Layout::kZoo: return Zoo(members);
    case Layout::kRar: return Rar(members);
    case Layout::kAce: return Ace(members);
  }
  return {};
}

}  // namespace diz::testing
