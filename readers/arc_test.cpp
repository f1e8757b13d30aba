#include "readers/arc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "readers/crc.h"
#include "readers/lzw.h"
#include "readers/testing/crunch_slots.h"
#include "readers/testing/results.h"
#include "tests/support/samples.h"

namespace diz::readers {
namespace {

using diz::readers::testing::Described;
using diz::readers::testing::ExpectAPickPastTheEntriesFindsNothing;

std::optional<std::string> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Reads the member called name (any case), keeping the listing.
Result Read(const std::string& archive, const std::string& name, std::size_t cap = 1 << 20,
            std::vector<Entry>* listing = nullptr) {
  MemorySource source(archive);
  return ReadArc(source, {[&](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
                            if (listing) *listing = entries;
                            for (std::size_t i = 0; i < entries.size(); ++i) {
                              if (Upper(entries[i].name) == Upper(name)) return i;
                            }
                            return std::nullopt;
                          },
                          cap});
}

std::vector<Entry> Listing(const std::string& archive) {
  std::vector<Entry> entries;
  Read(archive, "", 0, &entries);
  return entries;
}

void ExpectClean(const Result& r, const std::string& what) {
  if (r.status == Status::kFailed) {
    EXPECT_TRUE(r.data.empty()) << what;
    EXPECT_FALSE(r.detail.empty()) << what;
    EXPECT_EQ(r.detail.find('\n'), std::string::npos) << what;
  }
  if (r.status == Status::kNotFound) {
    EXPECT_TRUE(r.data.empty()) << what;
  }
}

// --- Writers for archives made in the tests --------------------------------

void PutLe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// One member: header (25 bytes for method 1, else 29) and its data.
std::string Member(int method, const std::string& name, const std::string& data, const std::string& original) {
  std::string h("\x1A", 1);
  h.push_back(static_cast<char>(method));
  std::string field = name;
  field.resize(13, '\0');
  h += field;
  PutLe(h, static_cast<std::uint32_t>(data.size()), 4);
  PutLe(h, 0x5A21, 2);  // date
  PutLe(h, 0x6000, 2);  // time
  PutLe(h, Crc16Arc(original), 2);
  if (method != 1) PutLe(h, static_cast<std::uint32_t>(original.size()), 4);
  return h + data;
}
const std::string kEnd("\x1A\x00", 2);

// ARC's old crunch, written the way the decoder reads it: slots by hash,
// 12-bit codes MSB first; for methods 6 and 7 the run-length layer first.
std::string OldCrunch(const std::string& text, LzwSlotHash hash) {
  testing::CrunchSlots slots(hash);
  std::map<std::pair<int, int>, int> slot;
  int count = 0;
  auto insert = [&](int pred, int c) {
    slot[{pred, c}] = slots.Insert(pred < 0 ? 0xFFFF : static_cast<std::uint32_t>(pred), static_cast<std::uint32_t>(c));
    ++count;
  };
  for (int c = 0; c < 256; ++c) insert(-1, c);
  std::vector<int> codes;
  int cur = -1;
  for (unsigned char c : text) {
    if (cur < 0) {
      cur = slot[{-1, c}];
      continue;
    }
    auto it = slot.find({cur, c});
    if (it != slot.end()) {
      cur = it->second;
      continue;
    }
    codes.push_back(cur);
    if (count < 4096) insert(cur, c);
    cur = slot[{-1, c}];
  }
  if (cur >= 0) codes.push_back(cur);
  return testing::PackCodes12(codes);
}

// Run-length coding as the packed layer reads it.
std::string Rle(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    std::size_t n = 1;
    while (i + n < in.size() && in[i + n] == in[i] && n < 255) ++n;
    if (in[i] == '\x90') {
      out += std::string("\x90\x00", 2);
      n = 1;
    } else if (n >= 3) {
      out.push_back(in[i]);
      out.push_back('\x90');
      out.push_back(static_cast<char>(n));
    } else {
      n = 1;
      out.push_back(in[i]);
    }
    i += n;
  }
  return out;
}

std::string Text(std::size_t n) {
  // Words with repeats and runs, enough to fill a 4096-slot table.
  std::string s;
  std::uint32_t x = 12345;
  const char* words[] = {"file ", "area ", "upload ", "sysop ", "node ", "\r\n", "=======", "board ", "zmodem "};
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    if ((x >> 16) % 7 == 0) {
      s.push_back(static_cast<char>('A' + (x >> 20) % 26));
    } else {
      s += words[(x >> 16) % 9];
    }
  }
  s.resize(n);
  return s;
}

// --- Real archives beside the project --------------------------------------

struct SampleCase {
  const char* file;
  const char* member;
  std::size_t size;
  std::uint32_t crc32;  // of the member as `nomarch -p` gives it, or of the LICENSE text
};

// LICENSE: the Apache-2.0 text, 11,357 bytes (the stored member of
// unarc-rs__arc_store.arc).
constexpr std::uint32_t kLicenseCrc = 0x7B5D04BC;

const SampleCase kSamples[] = {
    {"local-arc__store.arc", "EMPTY.TXT", 0, 0},                      // 2
    {"local-arc__store.arc", "FILE_ID.DIZ", 162, 0xF5609422},         // 2
    {"local-arc__store.arc", "GPL2.TXT", 18092, 0x4E46F4A1},          // 2
    {"local-arc__runs.arc", "RUNS.TXT", 42, 0x2FEA56BD},              // 3
    {"local-arc__crunch.arc", "FILE_ID.DIZ", 162, 0xF5609422},        // 3
    {"local-arc__crunch.arc", "GPL2.TXT", 18092, 0x4E46F4A1},         // 8, one clear
    {"local-arc__crunch.arc", "RLE90.BIN", 301, 0xA4506784},          // 8, runs of 0x90
    {"unarc-rs__arc_store.arc", "LICENSE", 11357, kLicenseCrc},       // 2
    {"unarc-rs__arc_crunch.arc", "LICENSE", 11357, kLicenseCrc},      // 8
    {"unarc-rs__pak_license.pak", "LICENSE", 11357, kLicenseCrc},     // 11
    {"unarc-rs__pak_license_crushed.pak", "LICENSE", 11357, kLicenseCrc},  // 10
};

std::optional<std::string> Sample(const char* file) { return Slurp(std::string(DIZ_FORMAT_SAMPLES) + "/" + file); }

TEST(ArcSamples, EveryMemberDecodes) {
  DIZ_NEED_SAMPLE("unarc-rs__arc_store.arc");
  for (const SampleCase& c : kSamples) {
    auto archive = Sample(c.file);
    ASSERT_TRUE(archive) << c.file;
    std::vector<Entry> entries;
    Result r = Read(*archive, c.member, 1 << 20, &entries);
    ASSERT_EQ(r.status, Status::kOk) << c.file << " " << c.member << ": " << r.detail;
    EXPECT_EQ(r.data.size(), c.size) << c.file << " " << c.member;
    EXPECT_EQ(Crc32(r.data), c.crc32) << c.file << " " << c.member;
    auto e = std::find_if(entries.begin(), entries.end(), [&](const Entry& x) { return x.name == c.member; });
    ASSERT_NE(e, entries.end()) << c.file << " " << c.member;
    EXPECT_EQ(e->size, c.size);
    EXPECT_TRUE(e->regular);
    // A cap below the size gives the first bytes, unchecked.
    if (c.size > 1) {
      Result head = Read(*archive, c.member, c.size / 2);
      ASSERT_EQ(head.status, Status::kOk) << c.file << " " << c.member << ": " << head.detail;
      EXPECT_EQ(head.data, r.data.substr(0, c.size / 2)) << c.file << " " << c.member;
    }
  }
}

TEST(ArcSamples, BadChecksumFailsWithoutData) {
  DIZ_NEED_SAMPLE("unarc-rs__arc_wrongcrc16.arc");
  auto archive = Sample("unarc-rs__arc_wrongcrc16.arc");
  ASSERT_TRUE(archive);
  Result r = Read(*archive, "LICENSE");
  EXPECT_EQ(r.status, Status::kFailed);
  EXPECT_TRUE(r.data.empty());
  EXPECT_EQ(Described(r), "damaged: checksum mismatch in LICENSE (damaged or encrypted)");
  // The same bytes without the check: a cap below the size.
  EXPECT_EQ(Read(*archive, "LICENSE", 100).status, Status::kOk);
}

// --- Fixtures made with arc ------------------------------------------------

struct FixtureCase {
  const char* file;
  const char* member;
  int method;
  std::size_t size;
  std::uint32_t crc32;  // of the file that went in
};

const FixtureCase kFixtures[] = {
    {"arc_methods.arc", "FILE_ID.DIZ", 8, 179, 0x07E79E51},
    {"arc_methods.arc", "RULE.TXT", 3, 44, 0x4F87DAA6},
    {"arc_methods.arc", "RUNS.BIN", 8, 509, 0xA0F2331F},
    {"arc_methods.arc", "SHORT.BIN", 2, 5, 0x0A43B3BD},
    {"arc_methods.arc", "SKEW.BIN", 4, 3000, 0x402DFBBC},
    {"arc_methods.arc", "WORDS.TXT", 8, 20000, 0x6D187311},
    {"arc_stored.arc", "FILE_ID.DIZ", 2, 179, 0x07E79E51},
    {"arc_stored.arc", "SHORT.BIN", 2, 5, 0x0A43B3BD},
    {"arc_squashed.arc", "FILE_ID.DIZ", 9, 179, 0x07E79E51},
    {"arc_squashed.arc", "WORDS.TXT", 9, 20000, 0x6D187311},
    {"arc_crunch_clear.arc", "SHIFT12.TXT", 8, 24000, 0x1795CF3D},
    {"arc_squash_clear.arc", "SHIFT32.TXT", 9, 64000, 0x36A70FD1},
    // Written by a small writer of ours; `arc t` finds them sound.
    {"arc_old_crunch5.arc", "BIG.TXT", 5, 30000, 0x809FFDF7},
    {"arc_old_crunch6.arc", "BIG.TXT", 6, 30000, 0x809FFDF7},
    {"arc_old_crunch7.arc", "BIG.TXT", 7, 30000, 0x809FFDF7},
};

std::string Fixture(const char* file) {
  auto bytes = Slurp(std::string(DIZ_READERS_TESTDATA) + "/" + file);
  EXPECT_TRUE(bytes) << file;
  return bytes.value_or("");
}

TEST(ArcFixtures, EveryMethodArcWrites) {
  for (const FixtureCase& c : kFixtures) {
    std::string archive = Fixture(c.file);
    // The member has the method the case names.
    std::string head("\x1A", 1);
    head.push_back(static_cast<char>(c.method));
    EXPECT_NE(archive.find(head + c.member + '\0'), std::string::npos) << c.file << " " << c.member;
    Result r = Read(archive, c.member);
    ASSERT_EQ(r.status, Status::kOk) << c.file << " " << c.member << ": " << r.detail;
    EXPECT_EQ(r.data.size(), c.size) << c.member;
    EXPECT_EQ(Crc32(r.data), c.crc32) << c.member;
    Result head_only = Read(archive, c.member, c.size / 3);
    ASSERT_EQ(head_only.status, Status::kOk) << c.member;
    EXPECT_EQ(head_only.data, r.data.substr(0, c.size / 3)) << c.member;
  }
}

TEST(ArcFixtures, NothingPastTheStatedSize) {
  // Each member alone, its original size made 10 bytes smaller (and the
  // checksum that of those bytes): the decoder stops there. Stated huge,
  // the member gives its first cap bytes while the data lasts, and fails
  // when the data ends before the cap.
  for (const FixtureCase& c : kFixtures) {
    if (c.size < 20) continue;
    std::string archive = Fixture(c.file);
    std::size_t at = archive.find(std::string(c.member) + '\0') - 2;
    std::string whole = Read(archive, c.member).data;
    std::uint32_t packed = static_cast<std::uint8_t>(archive[at + 15]) | static_cast<std::uint8_t>(archive[at + 16]) << 8 |
                           static_cast<std::uint8_t>(archive[at + 17]) << 16;
    std::string one = archive.substr(at, 29 + packed);
    std::string fields;
    PutLe(fields, Crc16Arc(whole.substr(0, c.size - 10)), 2);
    PutLe(fields, static_cast<std::uint32_t>(c.size - 10), 4);
    one.replace(23, 6, fields);
    Result r = Read(one + kEnd, c.member);
    ASSERT_EQ(r.status, Status::kOk) << c.file << " " << c.member << ": " << r.detail;
    EXPECT_EQ(r.data, whole.substr(0, c.size - 10)) << c.member;

    one.replace(25, 4, std::string(4, '\xFF'));
    r = Read(one + kEnd, c.member, c.size - 1);
    ASSERT_EQ(r.status, Status::kOk) << c.member << ": " << r.detail;
    EXPECT_EQ(r.data, whole.substr(0, c.size - 1)) << c.member;
    r = Read(one + kEnd, c.member, c.size * 2);
    EXPECT_EQ(r.status, Status::kFailed) << c.member;
    EXPECT_TRUE(r.data.empty());
  }
}

TEST(ArcFixtures, EncryptedMembersFailWithoutData) {
  // arc's g option (password "secret"): a crunched, a packed, a stored and
  // a squeezed member, each XORed with the password.
  std::string archive = Fixture("arc_encrypted.arc");
  auto entries = Listing(archive);
  ASSERT_EQ(entries.size(), 4u);
  for (const Entry& e : entries) {
    Result r = Read(archive, e.name);
    EXPECT_EQ(r.status, Status::kFailed) << e.name;
    EXPECT_TRUE(r.data.empty()) << e.name;
    EXPECT_EQ(r.failure, Failure::kDamaged) << r.detail;
  }
}

TEST(ArcFixtures, CutArchivesFailCleanly) {
  std::string archive = Fixture("arc_methods.arc");
  std::map<std::string, std::string> whole;
  for (const Entry& e : Listing(archive)) whole[e.name] = Read(archive, e.name).data;
  ASSERT_EQ(whole.size(), 6u);
  for (const auto& [name, data] : whole) {
    std::size_t at = archive.find(name + '\0');
    ASSERT_NE(at, std::string::npos);
    std::size_t header = at - 2;
    std::size_t packed = static_cast<std::uint8_t>(archive[header + 15]) |
                         static_cast<std::uint8_t>(archive[header + 16]) << 8;
    for (std::size_t cut = 0; cut < archive.size(); ++cut) {
      Result r = Read(archive.substr(0, cut), name);
      ExpectClean(r, name + " cut at " + std::to_string(cut));
      if (r.status == Status::kOk) {
        EXPECT_EQ(r.data, data) << name << " cut at " << cut;
      }
      if (cut > header && cut < header + 29 + packed) {
        // Inside the member's header or data (as far as its packed size goes).
        EXPECT_NE(r.status, Status::kOk) << name << " cut at " << cut;
      }
    }
  }
}

TEST(ArcFixtures, CutStreamsFail) {
  // Each member alone with its packed data cut short and the header made
  // to agree: the decoder runs out of data.
  std::string archive = Fixture("arc_methods.arc");
  for (const Entry& e : Listing(archive)) {
    std::size_t at = archive.find(e.name + '\0') - 2;
    std::uint32_t packed = static_cast<std::uint8_t>(archive[at + 15]) | static_cast<std::uint8_t>(archive[at + 16]) << 8;
    // (The last byte or so may hold only the end symbol and padding.)
    for (std::uint32_t keep : {0u, 1u, packed / 2, packed * 3 / 4}) {
      std::string one = archive.substr(at, 29 + keep);
      std::string size;
      PutLe(size, keep, 4);
      one.replace(15, 4, size);
      Result r = Read(one + kEnd, e.name);
      EXPECT_EQ(r.status, Status::kFailed) << e.name << " kept " << keep;
      ExpectClean(r, e.name);
    }
  }
}

TEST(ArcFixtures, FlippedBytesNeverGiveWrongData) {
  for (const char* file : {"arc_methods.arc", "arc_squashed.arc"}) {
    std::string archive = Fixture(file);
    std::map<std::string, std::string> whole;
    std::vector<std::pair<std::size_t, std::string>> starts;  // header position, name
    for (const Entry& e : Listing(archive)) {
      whole[e.name] = Read(archive, e.name).data;
      starts.push_back({archive.find(e.name + '\0') - 2, e.name});
    }
    for (std::size_t pos = 0; pos < archive.size(); ++pos) {
      // The member this byte belongs to; both ends of a header's bytes.
      std::string owner = starts.front().second;
      bool in_header = false;
      for (const auto& [start, name] : starts) {
        if (start <= pos) {
          owner = name;
          in_header = pos < start + 29;
        }
      }
      for (std::uint8_t mask : {0x01, 0x80}) {
        if (mask == 0x80 && !in_header) continue;
        std::string bad = archive;
        bad[pos] = static_cast<char>(bad[pos] ^ mask);
        Result r = Read(bad, owner);
        ExpectClean(r, owner + " flipped at " + std::to_string(pos));
        if (r.status == Status::kOk) {
          EXPECT_EQ(r.data, whole[owner]) << file << " " << owner << " flipped at " << pos;
        }
      }
    }
  }
}

// --- Archives made here ----------------------------------------------------

TEST(ArcWalk, OldStoredHeaderHasNoOriginalSize) {
  std::string diz = "An old member.\r\n";
  std::vector<Entry> entries;
  Result r = Read(Member(1, "FILE_ID.DIZ", diz, diz) + Member(2, "B", "bb", "bb") + kEnd, "FILE_ID.DIZ", 1 << 20,
                  &entries);
  ASSERT_EQ(r.status, Status::kOk) << r.detail;
  EXPECT_EQ(r.data, diz);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].size, diz.size());
  EXPECT_EQ(Read(Member(1, "A", "x", "x") + Member(2, "B", "bb", "bb") + kEnd, "B").data, "bb");
}

TEST(ArcWalk, WhatTheListingSkips) {
  std::string diz = "Description.\r\n";
  struct Case {
    const char* what;
    std::string archive;
    std::vector<std::string> names;
  };
  std::string subdir = Member(2, "INNER.TXT", "in", "in") + std::string("\x1A\x1F", 2);
  const Case cases[] = {
      {"jump of 3 bytes before the first header", std::string("\xE9\x10\x02", 3) + Member(2, "FILE_ID.DIZ", diz, diz) + kEnd,
       {"FILE_ID.DIZ"}},
      {"archive and file notes, a subdirectory",
       Member(20, "", std::string("\x05\x00\x00" "ab", 5), "") + Member(30, "SUB", subdir, "") +
           Member(21, "", std::string("\x04\x00\x01" "x", 4), "") + Member(2, "FILE_ID.DIZ", diz, diz) + kEnd,
       {"FILE_ID.DIZ"}},
      {"bytes after the end", Member(2, "FILE_ID.DIZ", diz, diz) + kEnd + "PK comment \x1A\x02 trailing",
       {"FILE_ID.DIZ"}},
      {"no end marker", Member(2, "FILE_ID.DIZ", diz, diz), {"FILE_ID.DIZ"}},
      {"no header after a member", Member(2, "FILE_ID.DIZ", diz, diz) + "garbage", {"FILE_ID.DIZ"}},
      {"name padded with garbage after its NUL",
       [&] {
         std::string m = Member(2, "FILE_ID.DIZ", diz, diz);
         m[2 + 12] = 'Q';
         return m + kEnd;
       }(),
       {"FILE_ID.DIZ"}},
  };
  for (const Case& c : cases) {
    std::vector<Entry> entries;
    Result r = Read(c.archive, "FILE_ID.DIZ", 1 << 20, &entries);
    ASSERT_EQ(r.status, Status::kOk) << c.what << ": " << r.detail;
    EXPECT_EQ(r.data, diz) << c.what;
    std::vector<std::string> names;
    for (const Entry& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, c.names) << c.what;
  }
}

TEST(ArcWalk, DamagedDirectoriesFail) {
  std::string diz = "Description.\r\n";
  std::string good = Member(2, "FILE_ID.DIZ", diz, diz);
  const std::pair<const char*, std::string> cases[] = {
      {"four bytes before the first header", std::string("\xE9\x10\x02\x00", 4) + good + kEnd},
      {"not an archive", "PK\x03\x04 and so on"},
      {"empty", ""},
      {"a header cut short", good + Member(2, "B", "bb", "bb").substr(0, 20)},
      {"packed size past the end", good + Member(2, "B", "bb", "bb").substr(0, 30)},
  };
  for (const auto& [what, archive] : cases) {
    Result r = Read(archive, "FILE_ID.DIZ");
    EXPECT_EQ(r.status, Status::kFailed) << what;
    EXPECT_EQ(r.failure, Failure::kDamaged) << what << ": " << r.detail;
    EXPECT_TRUE(r.data.empty());
  }
  EXPECT_EQ(Read(kEnd, "FILE_ID.DIZ").status, Status::kNotFound);
  EXPECT_EQ(Read(good + kEnd, "OTHER.TXT").status, Status::kNotFound);
  ExpectAPickPastTheEntriesFindsNothing(ReadArc, good + kEnd);
}

TEST(ArcWalk, PakFoldersComeFromTheRecordsAfterTheEnd) {
  std::string a = "root\r\n", b = "in a folder\r\n";
  std::string records;
  records += "\xFE\x02";  // path of member 2
  PutLe(records, 2, 2);
  PutLe(records, 5, 4);
  records += std::string("DOCS\0", 5);
  records += "\xFE\x01";  // a remark on the archive
  PutLe(records, 0, 2);
  PutLe(records, 3, 4);
  records += "hi!";
  records += std::string("\xFE\x00", 2);
  std::string archive = Member(2, "FILE_ID.DIZ", a, a) + Member(2, "FILE_ID.DIZ", b, b) + kEnd + records;
  auto entries = Listing(archive);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "FILE_ID.DIZ");
  EXPECT_EQ(entries[1].name, "DOCS\\FILE_ID.DIZ");
  EXPECT_EQ(Read(archive, "DOCS\\FILE_ID.DIZ").data, b);
}

TEST(ArcMethods, PackedRuns) {
  // As arc 5.21 unpacks them (`arc p`): a literal 0x90 (90 00) is not the
  // byte a run after it repeats.
  const std::pair<std::string, std::string> cases[] = {
      {std::string("A\x90\x05\x90\x00\x90\x03" "B\x90\x01\x90", 11), "AAAAA\x90" "AAB"},
      {std::string("A\x90\x00\x90\x04", 5), "A\x90" "AAA"},
      {std::string("\x90\x03" "A", 3), std::string("\0\0A", 3)},  // a run before any byte
      {"A\x90\x01" "B", "AB"},                                      // a run of one
      {"A\x90", "A"},                                                // a marker at the end
      {"A\x90\x03\x90\x03" "B", "AAAAAB"},                        // a run after a run
  };
  for (const auto& [packed, want] : cases) {
    Result r = Read(Member(3, "R", packed, want) + kEnd, "R");
    ASSERT_EQ(r.status, Status::kOk) << r.detail;
    EXPECT_EQ(r.data, want);
  }
}

TEST(ArcMethods, OldCrunchAllThreeHashes) {
  // Written here the way the decoder reads them (no arc writes these any
  // more), long enough to fill the table, with runs for the packed layer.
  std::string text = Text(30000);
  const std::pair<int, std::string> cases[] = {
      {5, OldCrunch(text, LzwSlotHash::kMidSquare)},
      {6, OldCrunch(Rle(text), LzwSlotHash::kMidSquare)},
      {7, OldCrunch(Rle(text), LzwSlotHash::kMultiply)},
  };
  for (const auto& [method, data] : cases) {
    std::string archive = Member(method, "OLD.TXT", data, text) + kEnd;
    Result r = Read(archive, "OLD.TXT");
    ASSERT_EQ(r.status, Status::kOk) << method << ": " << r.detail;
    EXPECT_TRUE(r.data == text) << method;
    // Another hash reads other slots: the data is damaged for it.
    int other = method == 7 ? 6 : 7;
    EXPECT_EQ(Read(Member(other, "OLD.TXT", data, text) + kEnd, "OLD.TXT").status, Status::kFailed) << method;
  }
}

TEST(ArcMethods, CrushedPastAFullTable) {
  // Bytes sent one by one (a 0 flag and 8 bits, LSB first) keep crush in
  // its byte mode while every code adds a string: past 8192 strings the
  // table reuses old entries, and the bytes still come out as sent.
  std::string want, packed;
  std::uint32_t bits = 0;
  int count = 0;
  std::uint32_t x = 7;
  for (int i = 0; i < 10000; ++i) {
    x = x * 1103515245u + 12345u;
    char c = static_cast<char>(x >> 24);
    if (c == '\x90') c = 'x';  // (the output goes through the run-length layer)
    want.push_back(c);
    bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << (count + 1);
    count += 9;
    while (count >= 8) {
      packed.push_back(static_cast<char>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  packed.push_back(static_cast<char>(bits));
  Result r = Read(Member(10, "C", packed, want) + kEnd, "C");
  ASSERT_EQ(r.status, Status::kOk) << r.detail;
  EXPECT_TRUE(r.data == want);
}

TEST(ArcMethods, DamagedStreamsFailQuickly) {
  std::string loop_tree;
  PutLe(loop_tree, 1, 2);
  PutLe(loop_tree, 0, 2);  // node 0: both children node 0
  PutLe(loop_tree, 0, 2);
  loop_tree += std::string(100, '\xFF');
  std::string big_tree;
  PutLe(big_tree, 257, 2);
  std::string distill_header;
  PutLe(distill_header, 629, 2);  // odd and too many nodes
  distill_header += '\x09';
  const std::pair<int, std::string> cases[] = {
      {4, loop_tree},
      {4, big_tree},
      {8, "\x20" + std::string(50, 'x')},  // code width 32
      {11, distill_header + std::string(50, 'x')},
      {9, std::string("\x41\x01\xFF\xFF", 4)},  // a first code that is no byte
  };
  for (const auto& [method, data] : cases) {
    Result r = Read(Member(method, "X", data, std::string(40, 'x')) + kEnd, "X");
    EXPECT_EQ(r.status, Status::kFailed) << method;
    EXPECT_EQ(r.failure, Failure::kDamaged) << r.detail;
  }
}

TEST(ArcMethods, EmptyMembersAndUnknownMethods) {
  std::string none;
  PutLe(none, 0, 2);  // a squeeze tree of no nodes: nothing
  EXPECT_EQ(Read(Member(4, "E", none, "") + kEnd, "E").status, Status::kOk);
  EXPECT_EQ(Read(Member(2, "E", "", "") + kEnd, "E").status, Status::kOk);
  Result r = Read(Member(12, "X.TXT", "abc", "abc") + kEnd, "X.TXT");
  EXPECT_EQ(Described(r), "unsupported: method 12 in X.TXT");
  // Method 10 in an archive with ARC 6 notes is ARC 7's "trimmed".
  r = Read(Member(20, "", "", "") + Member(10, "T.TXT", "abc", "abc") + kEnd, "T.TXT");
  EXPECT_EQ(Described(r), "unsupported: method 10 (trimmed) in T.TXT");
}

}  // namespace
}  // namespace diz::readers
