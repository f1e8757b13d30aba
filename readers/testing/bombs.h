// Archives of about a given size that buy the readers much work for
// little output, one for each loop whose work does not follow what it
// writes: a budget must stop each of them (readers/budget.h). The tests
// read them at 1 MiB; bench/bombs.cpp times them. Each names the member
// a reader is to be asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "readers/ace.h"
#include "readers/arc.h"
#include "readers/crc.h"
#include "readers/lzw.h"
#include "readers/sqz.h"
#include "readers/testing/ace_writer.h"
#include "readers/testing/le_bytes.h"
#include "readers/testing/lzw_writer.h"
#include "readers/testing/uc2_writer.h"
#include "readers/uc2.h"
#include "readers/zoo.h"

namespace diz::readers::testing {

struct Bomb {
  const char* name;
  FormatReader read;
  std::function<std::string(std::size_t size)> make;
  const char* member = "FILE_ID.DIZ";
};

// ARC's crunch (method 8): a table of long strings of "90 01" pairs, which
// the run-length layer turns into nothing, then the longest of them again
// and again, 12 bits for some 2,000 bytes of pairs.
inline std::string ArcCrunchBomb(std::size_t size) {
  LzwOptions o;
  o.max_width = 12;
  o.code_groups = true;
  LzwWriter w(o);
  while (!w.Full()) w.Encode("\x90\x01");
  w.Flush();
  const int longest = w.Longest([](const std::string& s) {
                         return s.size() % 2 == 0 && static_cast<unsigned char>(s[0]) == 0x90;
                       }).first;
  const std::size_t header = 29;
  for (std::size_t codes = 0; codes * 12 / 8 + 4096 < size - header - 3; ++codes) w.Put(longest);
  const std::string packed = "\x0C" + w.Finish();
  std::string h("\x1A\x08", 2);
  std::string name = "FILE_ID.DIZ";
  name.resize(13, '\0');
  h += name;
  Add32(h, static_cast<std::uint32_t>(packed.size()));
  Add32(h, 0x60005A21);  // date, time
  Add16(h, 0);           // the checksum of what never comes
  Add32(h, 1000);        // the size stated
  return h + packed + std::string("\x1A\x00", 2);
}

// A solid ACE archive whose first member states 4 GB: a literal, then
// matches of 256 bytes at the last distance, two bits each (both codes
// have two symbols of one bit), so that each byte of the archive stands
// for a thousand bytes decoded and thrown away before FILE_ID.DIZ.
inline std::string AceSolidBomb(std::size_t size) {
  ace::Lz77Writer w;
  std::vector<int> main(ace::Lz77Writer::kMainSymbols, 0), lengths(ace::Lz77Writer::kLengthSymbols, 0);
  main['A'] = main[256] = 1;
  lengths[0] = lengths[254] = 1;
  w.Widths(main, lengths);
  w.Literal('A');
  const std::size_t matches = (size - 200) * 8 / 2 * 32767 / 32800;
  for (std::size_t i = 0; i < matches; ++i) w.Repeat(0, 256);
  ace::Fixture big = ace::Packed("BIG.DAT", "", w.Finish(), 1);
  big.original = 0xFFFFFFFF;
  return ace::Archive(ace::kMainSolid, {big, ace::Stored("FILE_ID.DIZ", "A description.\r\n", ace::kSolid)});
}

// An ACE member of blocks that send their two code tables and no symbol:
// each table is built, 2,048 slots for a few bits.
inline std::string AceEmptyBlocksBomb(std::size_t size) {
  ace::Lz77Writer w;
  w.Widths({1}, {1});
  w.EmptyBlocks((size - 100) * 8 / 71);  // 71 bits a block
  ace::Fixture f = ace::Packed("FILE_ID.DIZ", "", w.Finish(), 1);
  f.original = 1000;
  return ace::Archive(0, {f});
}

// The first 512 KiB of an ACE self-extractor, where the main header is
// looked for: the magic again and again, each time after a header that
// states 65,535 bytes, all of which are read and checked.
inline std::string AceSelfExtractorBomb(std::size_t size) {
  const std::string place = std::string("\x00\x00\xFF\xFF\x00\x00\x00", 7) + "**ACE**";
  std::string out = "MZ";
  while (out.size() + place.size() < 512 * 1024) out += place;
  out.resize(size, '\0');
  return out;
}

// A ZOO member of method 2 (-lh5-) whose blocks hold one symbol each and
// code tables of the largest sizes the symbol counts allow (16,384 slots
// for the pre-code, 4,096 for the others), some 14 bytes a block.
inline std::string ZooLh5TablesBomb(std::size_t size) {
  std::string stream;
  int bits = 0;
  auto put = [&](std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (bits % 8 == 0) stream += '\0';
      if (value >> i & 1) stream.back() = static_cast<char>(stream.back() | 0x80 >> bits % 8);
      ++bits;
    }
  };
  std::size_t blocks = 0;
  while (stream.size() + 200 < size) {
    put(1, 16);  // one symbol
    // The pre-code: 15 lengths, symbol 0 of one bit and 14 of fourteen.
    put(15, 5);
    put(1, 3);
    put(0, 3);
    put(0, 3);
    put(3, 2);  // three zeros after the third
    for (int i = 6; i < 14; ++i) put(0, 3);
    put(7, 3);
    put(0x7F, 7);  // 7 + seven ones: 14
    put(0, 1);
    // The literal code: one length, pre-code symbol 14 (12 bits), for byte 0.
    put(1, 9);
    put(1u << 13, 14);
    // The distance code: one length of 12.
    put(1, 4);
    put(7, 3);
    put(0x3E, 6);  // 7 + five ones, then the end
    // The symbol: byte 0, twelve zero bits.
    put(0, 12);
    ++blocks;
  }
  const std::string data(blocks, '\0');
  std::string z = "ZOO 2.10 Archive.\x1A";
  z.resize(20, '\0');
  Add32(z, 0xFDC4A7DC);
  Add32(z, 34);
  Add32(z, static_cast<std::uint32_t>(-34));
  z += std::string("\x02\x00", 2);
  auto entry = [&](int method, std::uint32_t next, std::uint32_t at, std::uint16_t crc, std::uint32_t original,
                   std::uint32_t packed, const std::string& name) {
    std::string e;
    Add32(e, 0xFDC4A7DC);
    e += '\x01';  // type 1: no variable part
    e += static_cast<char>(method);
    Add32(e, next);
    Add32(e, at);
    Add32(e, 0xB90D58B0);  // date, time
    Add16(e, crc);
    Add32(e, original);
    Add32(e, packed);
    e += std::string("\x02\x01\x00\x00", 4);  // versions, not deleted, structure
    Add32(e, 0);  // comment
    Add16(e, 0);
    std::string n = name;
    n.resize(13, '\0');
    return e + n;
  };
  const std::uint32_t at = static_cast<std::uint32_t>(z.size() + 51);
  const std::uint32_t end_entry = at + static_cast<std::uint32_t>(stream.size());
  z += entry(2, end_entry, at, Crc16Arc(data), static_cast<std::uint32_t>(data.size()),
             static_cast<std::uint32_t>(stream.size()), "FILE_ID.DIZ");
  z += stream;
  z += entry(0, 0, 0, 0, 0, 0, "");
  return z;
}

// A UC2 member of one-byte blocks, each with code tables of its own:
// every block builds two tables of 8,192 slots for some 35 bytes.
inline std::string Uc2TablesBomb(std::size_t size) {
  auto make = [](std::size_t bytes) {
    uc2_writer::Archive a;
    uc2_writer::Record r;
    r.name = "FILE_ID.DIZ";
    r.data = std::string(bytes, 'x');
    r.trees = {uc2_writer::SentTree(3, 9, 5)};
    r.block_bytes = 1;
    a.records.push_back(r);
    return a.Bytes();
  };
  const std::size_t per_block = make(2000).size() / 2000 + 1;
  return make(size / per_block);
}

// SQZ comment blocks of five bytes whose fielded layout would point 64 KiB
// ahead at something that is no block: each is looked at there and back
// again, two pieces of 4 KiB read for five bytes of archive.
inline std::string SqzCommentChainBomb(std::size_t size) {
  std::string out("HLSQZ1\x00\x03", 8);
  const std::string block("\x01\x02\x00\xFD\xFF", 5);
  while (out.size() + block.size() + 1 < size) out += block;
  out += '\0';  // the end
  return out;
}

inline std::vector<Bomb> Bombs() {
  return {{"arc_crunch", ReadArc, ArcCrunchBomb},
          {"ace_solid", ReadAce, AceSolidBomb},
          {"ace_empty_blocks", ReadAce, AceEmptyBlocksBomb},
          {"ace_self_extractor", ReadAce, AceSelfExtractorBomb},
          {"zoo_lh5_tables", ReadZoo, ZooLh5TablesBomb},
          {"uc2_tables", ReadUc2, Uc2TablesBomb},
          {"sqz_comments", ReadSqz, SqzCommentChainBomb}};
}

}  // namespace diz::readers::testing
