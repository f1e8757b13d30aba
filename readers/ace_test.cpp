#include "readers/ace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "readers/crc.h"
#include "readers/testing/ace_writer.h"
#include "readers/testing/results.h"
#include "tests/support/samples.h"

namespace diz::readers {
namespace {

using diz::readers::testing::Described;
using diz::readers::testing::ExpectAPickPastTheEntriesFindsNothing;
using namespace diz::readers::testing::ace;  // the writer

// --- Calling the reader ----------------------------------------------------

Chooser Named(std::string name) {
  return [name](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].name == name) return i;
    }
    return std::nullopt;
  };
}

Result Read(const std::string& archive, const std::string& name, std::size_t cap = 1 << 20) {
  MemorySource source(archive);
  return ReadAce(source, {Named(name), cap});
}

std::vector<Entry> List(const std::string& archive) {
  std::vector<Entry> listed;
  MemorySource source(archive);
  ReadAce(source, {[&](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
                    listed = entries;
                    return std::nullopt;
                  },
                  1 << 20});
  return listed;
}

bool IsDamaged(const Result& r) {
  return r.status == Status::kFailed && r.data.empty() && r.failure == Failure::kDamaged;
}

const std::string kDiz = "Our own tool 1.0\r\nA test of the ACE reader\r\n";

// --- Real archives ---------------------------------------------------------

std::optional<std::string> Sample(const std::string& name) {
  std::ifstream in(std::string(DIZ_FORMAT_SAMPLES) + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct SampleCase {
  const char* file;
  int method;
};
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.file; }

class AceSampleTest : public ::testing::TestWithParam<SampleCase> {
 protected:
  void SetUp() override {
    DIZ_NEED_SAMPLE(GetParam().file);
    std::optional<std::string> bytes = Sample(GetParam().file);
    ASSERT_TRUE(bytes) << GetParam().file;
    archive_ = *bytes;
    ASSERT_EQ(static_cast<int>(archive_[0x50]), GetParam().method);  // the member's method byte
  }
  std::string archive_;
};

// Many codes of these trees share a width: the literals come out right
// only when the codes of one width follow ACE's own sort.
TEST_P(AceSampleTest, DecodesTheLicence) {
  std::vector<Entry> entries = List(archive_);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "LICENSE");
  EXPECT_TRUE(entries[0].regular);
  EXPECT_EQ(entries[0].size, 11357u);
  Result r = Read(archive_, "LICENSE");
  ASSERT_EQ(r.status, Status::kOk) << r.detail;
  ASSERT_EQ(r.data.size(), 11357u);
  EXPECT_EQ(r.data.substr(0, r.data.find('\n')), std::string(33, ' ') + "Apache License");
  EXPECT_NE(r.data.find("END OF TERMS AND CONDITIONS"), std::string::npos);
}

TEST_P(AceSampleTest, CapGivesTheFirstBytes) {
  Result r = Read(archive_, "LICENSE", 100);
  ASSERT_EQ(r.status, Status::kOk) << r.detail;
  EXPECT_EQ(r.data, Read(archive_, "LICENSE").data.substr(0, 100));
}

TEST_P(AceSampleTest, FlippedDataByteFails) {
  // Bytes of the compressed data (from 95 on): a flip gives a bad code or
  // other bytes with a checksum that does not match, never data.
  const struct {
    std::size_t at;
    const char* reason;
  } flips[] = {
      {500, "damaged: checksum mismatch in LICENSE"},
      {1500, "damaged: checksum mismatch in LICENSE"},
      {2000, "damaged: checksum mismatch in LICENSE"},
      {3000, "damaged: bad compressed data in LICENSE"},
      {4000, "damaged: bad compressed data in LICENSE"},
      {4040, "damaged: checksum mismatch in LICENSE"},
  };
  for (const auto& flip : flips) {
    std::string bad = archive_;
    bad[flip.at] = static_cast<char>(bad[flip.at] ^ 0x10);
    Result r = Read(bad, "LICENSE");
    EXPECT_EQ(r.status, Status::kFailed) << flip.at;
    EXPECT_TRUE(r.data.empty()) << flip.at;
    EXPECT_EQ(Described(r), flip.reason) << flip.at;
  }
  // The stream's last word holds padding bits after the last code.
  std::string padded = archive_;
  padded[4044] = static_cast<char>(padded[4044] ^ 0x10);
  EXPECT_EQ(Read(padded, "LICENSE").data, Read(archive_, "LICENSE").data);
}

TEST_P(AceSampleTest, ChecksumMismatchIsNamed) {
  // The stored CRC changed and the header's own CRC made to fit again.
  std::string bad = archive_;
  const std::size_t header = 0x35;
  bad[header + 4 + 19] = static_cast<char>(bad[header + 4 + 19] ^ 1);
  const std::size_t size = static_cast<std::uint8_t>(bad[header + 2]);
  const std::string fixed = Le16(AceCrc(std::string_view(bad).substr(header + 4, size)) & 0xFFFF);
  bad.replace(header, 2, fixed);
  Result r = Read(bad, "LICENSE");
  EXPECT_EQ(r.status, Status::kFailed);
  EXPECT_TRUE(r.data.empty());
  EXPECT_EQ(Described(r), "damaged: checksum mismatch in LICENSE");
}

TEST_P(AceSampleTest, FlippedHeaderByteFails) {
  for (std::size_t at : {0u, 4u, 12u, 40u, 0x35u, 0x39u, 0x3Du, 0x50u, 0x5Au}) {
    std::string bad = archive_;
    bad[at] = static_cast<char>(bad[at] ^ 0x04);
    Result r = Read(bad, "LICENSE");
    EXPECT_TRUE(IsDamaged(r)) << at << ": " << r.detail;
  }
}

// Cut after a whole block, an archive (which has no end mark) is complete
// without the rest; cut anywhere else, it is damaged.
bool IsCutRight(const Result& r, bool at_block_end) {
  return at_block_end ? r.status == Status::kNotFound : IsDamaged(r);
}

TEST_P(AceSampleTest, CutFilesFail) {
  for (std::size_t size = 0; size < archive_.size(); size += size < 120 ? 1 : 61) {
    Result r = Read(archive_.substr(0, size), "LICENSE");
    EXPECT_TRUE(IsCutRight(r, size == 53)) << size << ": " << r.detail;
  }
  EXPECT_TRUE(IsDamaged(Read(archive_.substr(0, archive_.size() - 1), "LICENSE")));
}

INSTANTIATE_TEST_SUITE_P(Ace, AceSampleTest,
                         ::testing::Values(SampleCase{"unarc-rs__ace_license1.ace", 1},
                                         SampleCase{"unarc-rs__ace_license2.ace", 2}),
                         [](const ::testing::TestParamInfo<SampleCase>& info) {
                           return "Method" + std::to_string(info.param.method);
                         });

// --- Fixtures of our own ---------------------------------------------------

TEST(Ace, StoredMembersFileIdDizNotFirst) {
  const std::string archive = Archive(0, {Stored("README.TXT", "Read me first.\r\n"),
                                          Folder("DOCS"),
                                          Stored("DOCS\\MANUAL.TXT", std::string(3000, 'm')),
                                          Stored("FILE_ID.DIZ", kDiz),
                                          Stored("EMPTY.TXT", "")});
  std::vector<Entry> entries = List(archive);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[2].name, "DOCS\\MANUAL.TXT");
  EXPECT_EQ(entries[2].size, 3000u);
  EXPECT_FALSE(entries[1].regular);
  EXPECT_TRUE(entries[3].regular);
  Result r = Read(archive, "FILE_ID.DIZ");
  ASSERT_EQ(r.status, Status::kOk) << r.detail;
  EXPECT_EQ(r.data, kDiz);
  r = Read(archive, "EMPTY.TXT");
  EXPECT_EQ(r.status, Status::kOk) << r.detail;
  EXPECT_EQ(r.data, "");
  EXPECT_EQ(Read(archive, "MISSING.TXT").status, Status::kNotFound);
  ExpectAPickPastTheEntriesFindsNothing(ReadAce, archive);
  EXPECT_EQ(Read(archive, "FILE_ID.DIZ", 10).data, kDiz.substr(0, 10));
}

TEST(Ace, SelfExtractorAndPadding) {
  const std::string archive = Archive(0, {Stored("FILE_ID.DIZ", kDiz)});
  const std::string sfx = "MZ" + std::string(3000, '\x90') + "**ACE** in the code" + archive;
  EXPECT_EQ(Read(sfx, "FILE_ID.DIZ").data, kDiz);
  // Transfer padding after the last member.
  EXPECT_EQ(Read(archive + std::string(100, '\x1A'), "FILE_ID.DIZ").data, kDiz);
  EXPECT_EQ(Read(archive + std::string(3, '\0'), "FILE_ID.DIZ").data, kDiz);
  EXPECT_TRUE(IsDamaged(Read(archive + "xyz", "FILE_ID.DIZ")));
  EXPECT_TRUE(IsDamaged(Read("not an archive at all", "FILE_ID.DIZ")));
}

TEST(Ace, OtherBlocksAreSkipped) {
  // A recovery record with its data between the members, a block of a
  // type to come without data, and a method no version has.
  std::string recovery(1, '\2');
  recovery += Le16(0x0001) + Le32(40) + std::string(20, 'r');
  std::string future(1, '\x09');
  future += Le16(0) + "ahead";
  Fixture odd = Stored("ODD.BIN", "odd");
  odd.method = 5;
  const std::string archive = MainHeader(0) + FileBlock(Stored("A.TXT", "a")) + Block(recovery) +
                              std::string(40, 'R') + Block(future) + FileBlock(odd) +
                              FileBlock(Stored("FILE_ID.DIZ", kDiz));
  EXPECT_EQ(List(archive).size(), 3u);
  Result r = Read(archive, "FILE_ID.DIZ");
  EXPECT_EQ(r.data, kDiz) << r.detail;
  r = Read(archive, "ODD.BIN");
  EXPECT_EQ(r.status, Status::kFailed);
  EXPECT_EQ(Described(r), "unsupported: method 5 in ODD.BIN");
  // The record's data cut short.
  EXPECT_TRUE(IsDamaged(Read(MainHeader(0) + FileBlock(Stored("FILE_ID.DIZ", kDiz)) + Block(recovery) +
                                 std::string(39, 'R'),
                             "FILE_ID.DIZ")));
}

TEST(Ace, StoredChecksumMismatch) {
  Fixture diz = Stored("FILE_ID.DIZ", kDiz);
  diz.crc = AceCrc(kDiz) ^ 0x100;
  Result r = Read(Archive(0, {diz}), "FILE_ID.DIZ");
  EXPECT_EQ(r.status, Status::kFailed);
  EXPECT_TRUE(r.data.empty());
  EXPECT_EQ(Described(r), "damaged: checksum mismatch in FILE_ID.DIZ");
  // Longer than the cap: the first bytes, unchecked.
  r = Read(Archive(0, {diz}), "FILE_ID.DIZ", 5);
  EXPECT_EQ(r.status, Status::kOk);
  EXPECT_EQ(r.data, kDiz.substr(0, 5));
  // The CRC as zlib gives it (inverted) is wrong for ACE.
  diz.crc = Crc32(kDiz);
  EXPECT_TRUE(IsDamaged(Read(Archive(0, {diz}), "FILE_ID.DIZ")));
}

TEST(Ace, RefusedMembers) {
  struct Case {
    std::uint16_t main_flags, flags;
    std::uint8_t method;
    std::string reason;
  };
  const Case cases[] = {
      {0, kEncrypted, 1, "unsupported: encrypted member in FILE_ID.DIZ"},
      {kMainMultiVolume, kIntoNext, 0, "unsupported: member continues into another volume in FILE_ID.DIZ"},
      {kMainMultiVolume, kFromPrevious, 0, "unsupported: member continued from another volume in FILE_ID.DIZ"},
      {0, 0, 3, "unsupported: method 3 in FILE_ID.DIZ"},
  };
  for (const Case& c : cases) {
    Fixture diz = Packed("FILE_ID.DIZ", kDiz, kDiz, c.method, c.flags);
    const std::string archive = Archive(c.main_flags, {Stored("A.TXT", "a"), diz, Stored("B.TXT", "b")});
    Result r = Read(archive, "FILE_ID.DIZ");
    EXPECT_EQ(r.status, Status::kFailed);
    EXPECT_TRUE(r.data.empty());
    EXPECT_EQ(Described(r), c.reason);
    // The other members of the archive still come out.
    EXPECT_EQ(Read(archive, "B.TXT").data, "b");
  }
  // A name with control characters still makes a one-line reason.
  Result r = Read(Archive(0, {Packed("EVIL\r\nNAME", kDiz, kDiz, 1, kEncrypted)}), "EVIL\r\nNAME");
  EXPECT_EQ(Described(r), "unsupported: encrypted member in EVIL??NAME");
}

TEST(Ace, SolidStoredMembers) {
  // A solid archive's layout: the archive's flag, then every member after
  // the first marked as continuing the dictionary.
  const std::string archive = Archive(kMainSolid, {Stored("A.TXT", "first member\r\n"),
                                                   Packed("B.TXT", std::string(5000, 'b'), "", 0, kSolid),
                                                   Packed("FILE_ID.DIZ", kDiz, "", 0, kSolid)});
  Result r = Read(archive, "FILE_ID.DIZ");
  ASSERT_EQ(r.status, Status::kOk) << r.detail;
  EXPECT_EQ(r.data, kDiz);
  // A damaged member before it in the solid order spoils it.
  Fixture bad = Packed("B.TXT", std::string(5000, 'b'), "", 0, kSolid);
  bad.crc = 1;
  r = Read(Archive(kMainSolid, {Stored("A.TXT", "first member\r\n"), bad, Packed("FILE_ID.DIZ", kDiz, "", 0, kSolid)}),
           "FILE_ID.DIZ");
  EXPECT_TRUE(IsDamaged(r)) << r.detail;
}

TEST(Ace, Lz77MatchesAndRepeats) {
  Lz77Writer w;
  w.Literals("abcd");
  w.Match(3, 8);    // abcdabcd
  w.Literals("xy");
  w.Repeat(0, 4);   // distance 3 again: bcdx... from 4 back
  w.Match(1, 3);    // two back
  w.Match(0, 5);    // the last byte five times
  w.Repeat(1, 2);   // the distance before
  std::string expect = "abcd";
  auto copy = [&](std::size_t dist, int n) {
    for (int i = 0; i < n; ++i) expect += expect[expect.size() - dist - 1];
  };
  copy(3, 8);
  expect += "xy";
  copy(3, 4);
  copy(1, 3);
  copy(0, 5);
  copy(1, 2);
  const std::string packed = w.Finish();
  for (std::uint8_t method : {1, 2}) {
    Result r = Read(Archive(0, {Packed("FILE_ID.DIZ", expect, packed, method)}), "FILE_ID.DIZ");
    ASSERT_EQ(r.status, Status::kOk) << r.detail;
    EXPECT_EQ(r.data, expect);
  }
}

TEST(Ace, Lz77ManyBlocksAndLongDistances) {
  // 70,000 bytes in blocks of 1,000 symbols, matches up to 60,000 back.
  std::string text;
  Lz77Writer w;
  for (int i = 0; text.size() < 70000; ++i) {
    std::string line = "line " + std::to_string(i) + " of the long member\r\n";
    if (i % 3 == 2 && text.size() > 60000) {
      w.Match(60000, 100);
      for (int k = 0; k < 100; ++k) text += text[text.size() - 60001];
    } else {
      w.Literals(line);
      text += line;
    }
  }
  const std::string archive = Archive(0, {Packed("FILE_ID.DIZ", text, w.Finish(1000), 1)});
  Result r = Read(archive, "FILE_ID.DIZ");
  ASSERT_EQ(r.status, Status::kOk) << r.detail;
  EXPECT_EQ(r.data, text);
  r = Read(archive, "FILE_ID.DIZ", 65537);
  EXPECT_EQ(r.data, text.substr(0, 65537));
}

TEST(Ace, SolidDictionaryCarriesOver) {
  // FILE_ID.DIZ repeats text of the member before it.
  const std::string first = "Shared words of two members.\r\n";
  Lz77Writer a, b;
  a.Literals(first);
  b.Literals(">> ");
  b.Match(static_cast<std::uint32_t>(3 + first.size() - 1), static_cast<int>(first.size()));
  const std::string diz = ">> " + first;
  const std::string a_packed = a.Finish(), b_packed = b.Finish();
  Result r = Read(Archive(kMainSolid, {Packed("A.TXT", first, a_packed, 1), Packed("FILE_ID.DIZ", diz, b_packed, 1, kSolid)}),
                  "FILE_ID.DIZ");
  ASSERT_EQ(r.status, Status::kOk) << r.detail;
  EXPECT_EQ(r.data, diz);
  // Stored members enter the dictionary too.
  r = Read(Archive(kMainSolid, {Stored("A.TXT", first), Packed("FILE_ID.DIZ", diz, b_packed, 2, kSolid)}), "FILE_ID.DIZ");
  EXPECT_EQ(r.data, diz) << r.detail;
  // Without the earlier member the distance reaches before the data.
  r = Read(Archive(0, {Packed("A.TXT", first, a_packed, 1), Packed("FILE_ID.DIZ", diz, b_packed, 1)}), "FILE_ID.DIZ");
  EXPECT_TRUE(IsDamaged(r)) << r.detail;
  // An earlier member that cannot be decoded is named.
  r = Read(Archive(kMainSolid, {Packed("A.TXT", first, a_packed, 1, kEncrypted), Packed("FILE_ID.DIZ", diz, b_packed, 1, kSolid)}),
           "FILE_ID.DIZ");
  EXPECT_EQ(Described(r), "unsupported: encrypted member in A.TXT (before FILE_ID.DIZ in a solid archive)");
}

TEST(Ace, SolidWindowWrapsAround) {
  // 5 MB of a first member, more than the 4 MiB the window holds, then
  // FILE_ID.DIZ copying words from 4 million bytes back.
  const std::string digits = "0123456789", words = "Unique words of the first member.";
  std::string first;
  Lz77Writer a;
  auto repeat_digits_to = [&](std::size_t size) {
    a.Literals(digits);
    first += digits;
    while (first.size() < size) {
      const int n = static_cast<int>(std::min<std::size_t>(250, size - first.size()));
      a.Match(9, n);
      for (int i = 0; i < n; ++i) first += first[first.size() - 10];
    }
  };
  repeat_digits_to(1000000);
  const std::size_t words_at = first.size();
  a.Literals(words);
  first += words;
  repeat_digits_to(5000000);
  Lz77Writer b;
  b.Match(static_cast<std::uint32_t>(first.size() - words_at - 1), static_cast<int>(words.size()));
  Result r = Read(Archive(kMainSolid, {Packed("BIG.DAT", first, a.Finish(), 1),
                                       Packed("FILE_ID.DIZ", words, b.Finish(), 1, kSolid)}),
                  "FILE_ID.DIZ");
  ASSERT_EQ(r.status, Status::kOk) << r.detail;
  EXPECT_EQ(r.data, words);
}

// The bytes an encoder would give for a DELTA block: planes of every
// distance-th byte one after the other, then byte differences.
std::string DeltaEncode(const std::string& data, std::size_t distance, std::uint8_t* last) {
  std::string planes;
  for (std::size_t p = 0; p < distance; ++p) {
    for (std::size_t i = p; i < data.size(); i += distance) planes += data[i];
  }
  for (char& c : planes) {
    const std::uint8_t v = static_cast<std::uint8_t>(c);
    c = static_cast<char>(v - *last);
    *last = v;
  }
  return planes;
}

TEST(Ace, DeltaBlocks) {
  // Records of 7 bytes, a plain stretch, another DELTA block (the running
  // sum goes on from the first).
  std::string table;
  for (int i = 0; i < 200; ++i) {
    table += Le16(static_cast<std::uint32_t>(i * 7)) + Le32(static_cast<std::uint32_t>(1000 + i));
    table += static_cast<char>('a' + i % 26);
  }
  const std::string middle = "plain text between\r\n";
  const std::string second = "ABCABCABCABCABD";
  std::uint8_t last = 0;
  const std::string coded1 = DeltaEncode(table, 7, &last), coded2 = DeltaEncode(second, 3, &last);
  Lz77Writer w;
  w.Literals("head");
  w.Mode({{8, 1}, {8, 7}, {17, static_cast<std::uint32_t>(table.size())}});
  w.Literals(coded1);
  w.Literals(middle);
  w.Mode({{8, 1}, {8, 3}, {17, static_cast<std::uint32_t>(second.size())}});
  w.Literals(coded2);
  const std::string expect = "head" + table + middle + second;
  Result r = Read(Archive(0, {Packed("DATA.BIN", expect, w.Finish(), 2)}), "DATA.BIN");
  ASSERT_EQ(r.status, Status::kOk) << r.detail;
  EXPECT_EQ(r.data, expect);
}

TEST(Ace, DeltaBlockEndsInsideAMatch) {
  const std::string block = "XYZXYZXYZ";
  std::uint8_t last = 0;
  const std::string coded = DeltaEncode(block, 1, &last);  // XYZ then constant differences
  // coded = 'X', 1, 1, -2, 1, 1, -2, 1, 1: from index 4 it repeats 3 back;
  // the match of 8 covers the last 5 of the block and 3 plain bytes.
  Lz77Writer w;
  w.Mode({{8, 1}, {8, 1}, {17, static_cast<std::uint32_t>(block.size())}});
  w.Literals(coded.substr(0, 4));
  w.Match(2, 8);
  const std::string lz = coded.substr(0, 4) + coded.substr(1, 3) + coded.substr(1, 3) + coded.substr(1, 2);
  const std::string expect = block + lz.substr(9);
  Result r = Read(Archive(0, {Packed("DATA.BIN", expect, w.Finish(), 2)}), "DATA.BIN");
  ASSERT_EQ(r.status, Status::kOk) << r.detail;
  EXPECT_EQ(r.data, expect);
  // A member that ends inside its DELTA block is damaged.
  Lz77Writer cut;
  cut.Mode({{8, 1}, {8, 1}, {17, 100}});
  cut.Literals("abc");
  EXPECT_TRUE(IsDamaged(Read(Archive(0, {Packed("DATA.BIN", "abc", cut.Finish(), 2)}), "DATA.BIN")));
}

// What an encoder would give for an EXE stretch starting at position base
// of the member: targets after E8 (and E9) made absolute; the last four
// bytes left alone.
std::string ExeEncode(std::string data, std::uint64_t base, bool wide) {
  std::size_t i = 0;
  while (i + 4 < data.size()) {
    const std::uint8_t op = static_cast<std::uint8_t>(data[i]);
    if (op != 0xE8 && op != 0xE9) {
      ++i;
      continue;
    }
    const int width = op == 0xE8 && wide ? 4 : 2;
    std::uint64_t v = 0;
    for (int b = width - 1; b >= 0; --b) v = v << 8 | static_cast<std::uint8_t>(data[i + 1 + static_cast<std::size_t>(b)]);
    v += base + i;
    for (int b = 0; b < width; ++b) data[i + 1 + static_cast<std::size_t>(b)] = static_cast<char>(v >> (8 * b));
    i += 1 + static_cast<std::size_t>(width);
  }
  return data;
}

TEST(Ace, ExeStretches) {
  // Calls and jumps through a short stretch and a long one (past the
  // decoder's pieces of 64 KiB), each with an E8 in its last four bytes.
  for (std::size_t size : {3000, 140000}) {
    std::string code;
    for (int i = 0; code.size() < size; ++i) {
      code += "\x90\x55";
      code += static_cast<char>(i % 3 == 0 ? 0xE8 : i % 3 == 1 ? 0xE9 : 0x8B);
      code += Le32(static_cast<std::uint32_t>(i * 37));
    }
    code += "\xE8\x01\x02\x03";
    for (bool wide : {false, true}) {
      const std::string head = "MZ header ";
      Lz77Writer w;
      w.Literals(head);
      w.Mode({{8, 2}, {8, wide ? 1u : 0u}});
      w.Literals(ExeEncode(code, head.size(), wide));
      const std::string expect = head + code;
      Result r = Read(Archive(0, {Packed("PROG.EXE", expect, w.Finish(), 2)}), "PROG.EXE");
      ASSERT_EQ(r.status, Status::kOk) << r.detail;
      EXPECT_EQ(r.data, expect) << size << " " << wide;
    }
  }
}

TEST(Ace, ExeStretchEndsAtAModeChange) {
  // Back to plain bytes: an E8 there stays as it is.
  const std::string call("\xE8\x10\x00zzzz", 7);
  Lz77Writer w;
  w.Literals("ab");
  w.Mode({{8, 2}, {8, 0}});
  w.Literals(ExeEncode(call, 2, false));
  w.Mode({{8, 0}});
  w.Literals(call);
  const std::string expect = "ab" + call + call;
  Result r = Read(Archive(0, {Packed("PROG.EXE", expect, w.Finish(), 2)}), "PROG.EXE");
  EXPECT_EQ(r.data, expect) << r.detail;
}

TEST(Ace, ModesRefusedOrDamaged) {
  struct Case {
    std::uint8_t method;
    std::uint32_t mode;
    const char* reason;
  };
  const Case cases[] = {
      {2, 3, "unsupported: sound compression in DATA.BIN"},
      {2, 6, "unsupported: sound compression in DATA.BIN"},
      {2, 7, "unsupported: picture compression in DATA.BIN"},
      {2, 8, "damaged: bad compressed data in DATA.BIN"},
      {1, 0, "damaged: bad compressed data in DATA.BIN"},  // no modes in 1.0
  };
  for (const Case& c : cases) {
    Lz77Writer w;
    w.Literals("abc");
    w.Mode({{8, c.mode}});
    w.Literals("defg");
    Result r = Read(Archive(0, {Packed("DATA.BIN", "abcdefg", w.Finish(), c.method)}), "DATA.BIN");
    EXPECT_EQ(r.status, Status::kFailed);
    EXPECT_TRUE(r.data.empty());
    EXPECT_EQ(Described(r), c.reason);
  }
}

TEST(Ace, DamagedStreams) {
  Lz77Writer w;
  w.Literals("abc");
  w.Match(2, 3);
  const std::string packed = w.Finish();
  // The stated size is longer than the stream gives.
  EXPECT_TRUE(IsDamaged(Read(Archive(0, {Packed("DATA.BIN", "abcabc" + std::string(1000000, 'x'), packed, 1)}), "DATA.BIN")));
  // A distance before the start.
  Lz77Writer far;
  far.Literals("abc");
  far.Match(3, 3);
  EXPECT_TRUE(IsDamaged(Read(Archive(0, {Packed("DATA.BIN", "abcabc", far.Finish(), 1)}), "DATA.BIN")));
  // Cut at every length: damaged, never data.
  const std::string archive = Archive(0, {Packed("DATA.BIN", "abcabc", packed, 1)});
  ASSERT_EQ(Read(archive, "DATA.BIN").data, "abcabc");
  const std::size_t main_end = MainHeader(0).size();
  for (std::size_t size = 0; size < archive.size(); ++size) {
    EXPECT_TRUE(IsCutRight(Read(archive.substr(0, size), "DATA.BIN"), size == main_end)) << size;
  }
}

}  // namespace
}  // namespace diz::readers
