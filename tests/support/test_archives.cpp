#include "tests/support/test_archives.h"

#include <zlib.h>

#include <algorithm>

namespace diz::testing {
namespace {

void Put8(std::string& s, unsigned v) { s += static_cast<char>(v & 0xff); }
void Put16(std::string& s, unsigned v) {
  Put8(s, v);
  Put8(s, v >> 8);
}
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xffff);
  Put16(s, v >> 16);
}
void Set16(std::string& s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xff);
  s[at + 1] = static_cast<char>((v >> 8) & 0xff);
}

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
      Put8(out, acc);
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) Put8(out, acc);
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
    Put32(out, 0x04034b50);
    Put16(out, 10);
    Put16(out, 0);
    Put16(out, shrunk ? 1 : 0);
    Put32(out, kDosTime);
    Put32(out, crc);
    Put32(out, packed.size());
    Put32(out, m.data.size());
    Put16(out, name.size());
    Put16(out, 0);
    out += name;
    out += packed;
    Put32(central, 0x02014b50);
    Put16(central, 0x0314);  // made by Unix, so the mode below counts
    Put16(central, 10);
    Put16(central, 0);
    Put16(central, shrunk ? 1 : 0);
    Put32(central, kDosTime);
    Put32(central, crc);
    Put32(central, packed.size());
    Put32(central, m.data.size());
    Put16(central, name.size());
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    const std::uint32_t mode =
        m.kind == Kind::kDir ? 040755 : m.kind == Kind::kSymlink ? 0120777 : 0100644;
    Put32(central, (mode << 16) | (m.kind == Kind::kDir ? 0x10 : 0));
    Put32(central, offset);
    central += name;
  }
  const std::uint32_t central_at = static_cast<std::uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, members.size());
  Put16(out, members.size());
  Put32(out, central.size());
  Put32(out, central_at);
  Put16(out, 0);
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
      Put8(h, 0);  // size, filled below
      Put8(h, 0);  // checksum
      h += method;
      const std::size_t ext = level == 1 ? 0 : 0;
      Put32(h, data.size() + ext);
      Put32(h, data.size());
      Put32(h, kDosTime);
      Put8(h, dir ? 0x10 : 0x20);
      Put8(h, level);
      Put8(h, name.size());
      h += name;
      Put16(h, crc);
      if (level == 1) {
        Put8(h, 'M');
        Put16(h, 0);  // no extension headers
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
      Put16(h, 0);  // total size, filled below
      h += method;
      Put32(h, data.size());
      Put32(h, data.size());
      Put32(h, 1744632000);
      Put8(h, 0x20);
      Put8(h, 2);
      Put16(h, crc);
      Put8(h, 'U');
      std::vector<std::string> exts;
      exts.push_back(std::string("\x00\x00\x00", 3));  // header CRC, set below
      exts.push_back("\x01" + base);
      if (!dirname.empty()) exts.push_back("\x02" + dirname);
      if (m.kind == Kind::kSymlink) {
        exts.back() = "\x01" + base + "|" + m.data;
        std::string perm = "\x50";
        Put16(perm, 0120777);
        exts.push_back(perm);
      }
      std::size_t crc_at = 0;
      for (const std::string& e : exts) {
        Put16(h, e.size() + 2);
        if (e[0] == 0) crc_at = h.size() + 1;
        h += e;
      }
      Put16(h, 0);
      Set16(h, 0, h.size());
      Set16(h, crc_at, Crc16(h));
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
  Put32(out, kTag);
  Put32(out, 34);
  Put32(out, static_cast<std::uint32_t>(-34));
  Put8(out, 2);
  Put8(out, 0);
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
    Put8(var, base.size());
    Put8(var, dirname.size());
    var += base;
    var += dirname;
    Put16(var, 0);  // system id: MS-DOS
    const std::size_t entry_size = 56 + 2 + 1 + 2 + var.size() - 5;
    const std::size_t entry_at = out.size();
    const std::size_t data_at = entry_at + 4 + 1 + 1 + 4 + 4 + 2 + 2 + 2 + 4 + 4 + 4 + 4 + 2 +
                                13 + 2 + 1 + 2 + var.size();
    (void)entry_size;
    std::string e;
    Put32(e, kTag);
    Put8(e, 2);  // entry type 2: long names and folders
    Put8(e, 0);  // stored
    Put32(e, data_at + m.data.size());
    Put32(e, data_at);
    Put16(e, 0x5A8E);  // date
    Put16(e, 0x6000);  // time
    Put16(e, Crc16(m.data));
    Put32(e, m.data.size());
    Put32(e, m.data.size());
    Put8(e, 2);
    Put8(e, 1);
    Put8(e, 0);  // not deleted
    Put8(e, 0);
    Put32(e, 0);  // no comment
    Put16(e, 0);
    e += short_name;
    Put16(e, var.size());
    Put8(e, 127);  // no time zone
    Put16(e, 0);   // entry CRC, set below
    const std::size_t crc_at = e.size() - 2;
    e += var;
    Set16(e, crc_at, Crc16(e));
    out += e;
    out += m.data;
  }
  // The closing entry: a tag and zeros.
  Put32(out, kTag);
  out.append(51 - 4, '\0');
  return out;
}

std::string Rar(const std::vector<Member>& members) {
  std::string out("Rar!\x1a\x07\x00", 7);
  auto block = [&out](std::string body) {  // body starts at HEAD_TYPE
    std::string b;
    Put16(b, Crc32(body) & 0xffff);
    b += body;
    out += b;
  };
  std::string main;
  Put8(main, 0x73);
  Put16(main, 0);
  Put16(main, 13);
  Put16(main, 0);
  Put32(main, 0);
  block(main);
  for (const Member& m : members) {
    const std::string name = WithSeparator(m.name, m.kind == Kind::kSymlink ? '/' : '\\');
    const bool unix_host = m.kind == Kind::kSymlink;
    std::string h;
    Put8(h, 0x74);
    Put16(h, 0x8000 | (m.kind == Kind::kDir ? 0x00E0 : 0));
    Put16(h, 32 + name.size());
    Put32(h, m.data.size());
    Put32(h, m.data.size());
    Put8(h, unix_host ? 3 : 0);
    Put32(h, Crc32(m.data));
    Put32(h, kDosTime);
    Put8(h, 20);
    Put8(h, 0x30);  // stored
    Put16(h, name.size());
    Put32(h, m.kind == Kind::kSymlink ? 0120777 : m.kind == Kind::kDir ? 0x10 : 0x20);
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
    Put16(out, AceCrc(body) & 0xffff);
    Put16(out, body.size());
    out += body;
  };
  std::string main;
  Put8(main, 0);   // main header
  Put16(main, 0);  // flags: not solid, one volume, no comment
  main += "**ACE**";
  Put8(main, 10);  // version to extract
  Put8(main, 10);  // version made by
  Put8(main, 0);   // host: MS-DOS
  Put8(main, 0);   // volume
  Put32(main, kDosTime);
  main.append(8, '\0');
  Put8(main, 0);  // no AV string
  block(main);
  for (const Member& m : members) {
    const bool dir = m.kind == Kind::kDir;
    const std::string_view data = dir ? std::string_view() : std::string_view(m.data);
    const std::string name = WithSeparator(m.name, '\\');
    std::string h;
    Put8(h, 1);        // file header
    Put16(h, 0x0001);  // the data size below is the block's ADDSIZE
    Put32(h, data.size());
    Put32(h, data.size());
    Put32(h, kDosTime);
    Put32(h, dir ? 0x10 : 0x20);
    Put32(h, AceCrc(data));
    Put32(h, 0);  // stored
    Put16(h, 0);
    Put16(h, name.size());
    h += name;
    Put32(h, 0);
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
