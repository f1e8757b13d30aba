/*
 * Builds DWC archives in memory, sound ones and ones with a chosen fault, and checks what ReadDwc
 * makes of them. DwcArchive lays out data, directory and trailer from DwcMember and Layout, and
 * has Crunch pack the data of crunched members; Crunch's counters must move in step with those of
 * the reader's decoder, or the code widths drift apart. Read runs the reader with a chooser, from
 * Named to pick a member or from Listing to see the entries. The same writer supplies the fuzz
 * seeds and the fixture.
 */
#include "readers/dwc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "readers/crc.h"
#include "readers/source.h"
#include "readers/testing/le_bytes.h"
#include "readers/testing/results.h"
#include "readers/testing/written_fixture.h"

namespace diz::readers {
namespace {

using diz::readers::testing::Described;
using diz::readers::testing::ExpectAPickPastTheEntriesFindsNothing;
using diz::readers::testing::WrittenFixture;
using diz::readers::testing::WrittenFixtureTest;

using diz::readers::testing::Add16;
using diz::readers::testing::Add32;

const std::string kDiz = "Test description\r\n";

// Compares whole names without regard to case, so FILE_ID.DIZ does not match DOCS\FILE_ID.DIZ. The
// sizes are compared first because std::equal gets no end for the second name.
Chooser Named(std::string name) {
  return [name](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string& n = entries[i].name;
      if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(),
                                                [](char a, char b) { return std::toupper(a) == std::toupper(b); })) {
        return i;
      }
    }
    return std::nullopt;
  };
}

// The default cap of 1 MiB is above the size of the members written here, so the reader checks
// their CRC; with a cap below the member's size it skips that check.
Result Read(const std::string& archive, const Chooser& choose, std::size_t cap = 1 << 20) {
  MemorySource source(archive);
  return ReadDwc(source, {choose, cap});
}

// --- A writer of DWC archives for the tests ------------------------------


// LZW as the crunched members hold it: codes MSB first from 9 bits
// (growing one code before the table needs it) to 14, new strings from
// 256, no clear or end code, and after every 512 codes from the 256th on
// an extra code (0), at the width of the code after it or (where the
// width changes there) at the old one.
std::string Crunch(const std::string& data, std::uint32_t extra_code = 0, bool extra_at_new_width = true) {
  // For example, kDiz becomes 17 codes: "Te" is added as 256 and "es" as 257, so the "es" of
  // "description" goes out as 257. At 9 bits each that is 153 bits, padded to 20 bytes.
  std::string out;
  std::uint32_t acc = 0;
  int count = 0;
  auto put = [&](std::uint32_t code, int width) {
    for (int i = width - 1; i >= 0; --i) {
      acc = acc << 1 | (code >> i & 1);
      if (++count == 8) {
        out.push_back(static_cast<char>(acc));
        acc = count = 0;
      }
    }
  };
  std::map<std::pair<int, unsigned char>, int> table;
  int next_enc = 256;  // the writer's next new string
  int next_dec = 256;  // the reader's, one code behind
  int width = 9;
  std::uint64_t codes = 0;
  auto emit = [&](int code, bool last) {
    // The reader makes the same test before each code. After 256 codes next_dec is 511, so the
    // 257th is written in 10 bits.
    if (width < 14 && next_dec >= (1 << width) - 1) ++width;
    put(static_cast<std::uint32_t>(code), width);
    // The reader adds no string on the first code, as it has no previous one to extend.
    if (codes > 0 && next_dec < (1 << 14)) ++next_dec;
    ++codes;
    // True after codes 256, 768, 1280 and so on. The last code gets no extra one, since the reader
    // stops as soon as it has all the bytes.
    if (codes % 512 == 256 && !last) {
      // After 256 codes next_dec is 511, so the extra code takes 10 bits here and 9 otherwise.
      // After 1280 codes next_dec is 1535, no width changes, and both ways write the same bits.
      if (extra_at_new_width && width < 14 && next_dec >= (1 << width) - 1) ++width;
      put(extra_code, width);
    }
  };
  int prefix = -1;
  for (unsigned char c : data) {
    if (prefix < 0) {
      prefix = c;
      continue;
    }
    auto it = table.find({prefix, c});
    if (it != table.end()) {
      prefix = it->second;
      continue;
    }
    emit(prefix, false);
    // Added after the code is out, so the very next code may use a string the reader is only about
    // to add: "aaa" gives 'a', then 256, which the reader builds from the previous string and its
    // first byte. Once 16384 codes exist the table stays as it is.
    if (next_enc < (1 << 14)) table[{prefix, c}] = next_enc++;
    prefix = c;
  }
  if (prefix >= 0) emit(prefix, true);
  // At most 7 zero bits of padding, within the less than 16 bits the reader lets a whole member
  // leave over.
  if (count > 0) out.push_back(static_cast<char>(acc << (8 - count)));
  return out;
}

// Sound as constructed; the tests then change single fields to break one thing at a time.
struct DwcMember {
  DwcMember(std::string n, std::string d, int m = 2) : name(std::move(n)), data(std::move(d)), method(m) {}
  std::string name;
  std::string data;  // the original bytes
  int method = 2;    // 2 stored, 1 crunched
  int flags = 0;
  std::string path;       // stored after the data
  std::int32_t crc = -1;  // -1: the right one
  std::string packed;     // for method 1; empty: Crunch(data)
};

// Sizes written into the trailer and used to lay out the archive, so the two agree even when they
// differ from the usual 27 and 34. The count is only stated: the directory still holds a header
// for each member.
struct Layout {
  std::size_t trailer = 27;
  std::size_t header = 34;
  std::int64_t count = -1;  // -1: the number of members
};

std::string DwcArchive(const std::vector<DwcMember>& members, const Layout& layout = {}) {
  std::string archive, directory;
  for (const DwcMember& m : members) {
    const std::string packed = m.method == 2 ? m.data : (m.packed.empty() ? Crunch(m.data) : m.packed);
    std::string h = m.name;
    h.resize(13, '\0');
    Add32(h, static_cast<std::uint32_t>(m.data.size()));
    Add32(h, 1757505600);  // 2025-09-10 12:00 UTC
    Add32(h, static_cast<std::uint32_t>(packed.size()));
    // Data starts at offset 0 of the file, so the length so far is this member's offset; the paths
    // of earlier members are already in it.
    Add32(h, static_cast<std::uint32_t>(archive.size()));
    h.push_back(static_cast<char>(m.method | m.flags << 4));
    h.push_back(0);                                                          // no comment
    // The NUL is counted but not written: "DOCS\" is stated as 6 and takes 5 bytes after the data,
    // which is what the reader fetches.
    h.push_back(static_cast<char>(m.path.empty() ? 0 : m.path.size() + 1));  // with its NUL
    Add16(h, m.crc < 0 ? Crc16Arc(packed) : static_cast<std::uint32_t>(m.crc));
    // Pads a longer header, or cuts a shorter one: at 30 bytes the method byte is the last left,
    // and the path length and the CRC are gone.
    h.resize(layout.header, '\0');
    directory += h;
    archive += packed + m.path;
  }
  archive += directory;
  // The padding goes in front because the reader finds the known fields in the last 27 bytes.
  archive += std::string(layout.trailer - 27, '\0');
  Add16(archive, static_cast<std::uint32_t>(layout.trailer));
  archive.push_back(static_cast<char>(layout.header));
  archive += std::string(13, '\0');  // no header file
  Add32(archive, 1757505600);
  Add32(archive, static_cast<std::uint32_t>(layout.count < 0 ? members.size() : layout.count));
  return archive + "DWC";
}

// The chooser copies the entries and picks nothing, so no member is read. The list stays empty if
// the reader fails before it asks.
std::vector<Entry> Listing(const std::string& archive) {
  std::vector<Entry> listed;
  Read(archive, [&listed](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
    listed = entries;
    return std::nullopt;
  });
  return listed;
}

// FILE_ID.DIZ is last on purpose: the tests below patch the third header and state a count of 2
// that must still include it. Keep this below kDiz, which it copies during static initialisation.
const std::vector<DwcMember> kThree = {
    {"README.TXT", "read me\r\n"}, {"PROG.EXE", std::string(2000, 'p')}, {"FILE_ID.DIZ", kDiz}};

TEST(Dwc, StoredMembersFileIdNotFirst) {
  const std::string archive = DwcArchive(kThree);
  const Result r = Read(archive, Named("file_id.diz"));
  ASSERT_EQ(r.status, Status::kOk) << r.detail;
  EXPECT_EQ(r.data, kDiz);
  const std::vector<Entry> listed = Listing(archive);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].name, "PROG.EXE");
  EXPECT_EQ(listed[1].size, 2000u);
  EXPECT_EQ(Read(archive, Named("PROG.EXE")).data, std::string(2000, 'p'));
  EXPECT_EQ(Read(archive, Named("NONE.TXT")).status, Status::kNotFound);
  ExpectAPickPastTheEntriesFindsNothing(ReadDwc, archive);
  // A longer trailer and longer member headers are read by their sizes.
  const Result wide = Read(DwcArchive(kThree, {40, 48}), Named("FILE_ID.DIZ"));
  ASSERT_EQ(wide.status, Status::kOk) << wide.detail;
  EXPECT_EQ(wide.data, kDiz);
  // Over the cap: the first cap bytes.
  EXPECT_EQ(Read(archive, Named("FILE_ID.DIZ"), 4).data, "Test");
}

// The path already ends in a backslash, so the reader adds none.
TEST(Dwc, PathsAreJoinedToTheName) {
  DwcMember in_folder("FILE_ID.DIZ", "in a folder\r\n");
  in_folder.path = "DOCS\\";
  const std::string archive = DwcArchive({in_folder, {"FILE_ID.DIZ", kDiz}});
  const std::vector<Entry> listed = Listing(archive);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "DOCS\\FILE_ID.DIZ");
  EXPECT_EQ(Read(archive, Named("FILE_ID.DIZ")).data, kDiz);
  EXPECT_EQ(Read(archive, Named("DOCS\\FILE_ID.DIZ")).data, "in a folder\r\n");
}

TEST(Dwc, DamagedArchivesGiveTheRightMemberOrNothing) {
  DwcMember bad_crc("FILE_ID.DIZ", kDiz);
  bad_crc.crc = Crc16Arc(kDiz) ^ 1;
  DwcMember encrypted("FILE_ID.DIZ", kDiz);
  encrypted.flags = 4;
  DwcMember method3("FILE_ID.DIZ", kDiz, 3);
  method3.packed = kDiz;
  const std::string good = DwcArchive(kThree);
  std::string no_nul = good;
  // The third header's name fills all 13 bytes.
  const std::size_t third = good.size() - 27 - 34;
  for (std::size_t i = 0; i < 13; ++i) no_nul[third + i] = 'A';
  std::string outside = good;
  outside[third + 28] = 0x01;  // data offset (its high byte) past the members' area
  struct Case {
    const char* what;
    std::string archive;
    Status status;
    const char* reason;
  };
  // The reader finds the directory by going back count headers from the trailer. A count of 2
  // therefore loses the first header, not the last; a count of 4 starts 34 bytes early, in the
  // data of PROG.EXE, where 13 times 'p' is a name without NUL. Of 100000 the low 16 bits are
  // taken, 34464, where at most 62 headers fit. The edits at size - 25 change the header size,
  // those at size - 27 the trailer size.
  const std::vector<Case> cases = {
      {"bad CRC", DwcArchive({kThree[0], bad_crc}), Status::kFailed, "checksum mismatch in FILE_ID.DIZ"},
      {"encrypted", DwcArchive({encrypted}), Status::kFailed, "encrypted"},
      {"method 3", DwcArchive({method3}), Status::kFailed, "unsupported: method 3 in FILE_ID.DIZ"},
      {"count one too many", DwcArchive(kThree, {27, 34, 4}), Status::kFailed, "damaged"},
      {"count far too many", DwcArchive(kThree, {27, 34, 100000}), Status::kFailed, "damaged"},
      {"count one too few", DwcArchive(kThree, {27, 34, 2}), Status::kOk, ""},  // the last two are listed
      {"count leaves it out", DwcArchive({{"FILE_ID.DIZ", kDiz}, kThree[0]}, {27, 34, 1}), Status::kNotFound, ""},
      {"header size too small", DwcArchive(kThree, {27, 29}), Status::kFailed, "bad DWC trailer"},
      {"header size one more", good.substr(0, good.size() - 25) + '\x23' + good.substr(good.size() - 24),
       Status::kFailed, "bad DWC directory"},
      {"header size one less", good.substr(0, good.size() - 25) + '\x21' + good.substr(good.size() - 24),
       Status::kFailed, "bad DWC directory"},
      {"trailer size too small",
       good.substr(0, good.size() - 27) + std::string("\x1A\x00", 2) + good.substr(good.size() - 25), Status::kFailed,
       "bad DWC trailer"},
      {"trailer size too large",
       good.substr(0, good.size() - 27) + std::string("\xFF\x7F", 2) + good.substr(good.size() - 25), Status::kFailed,
       "bad DWC trailer"},
      {"no DWC at the end", good.substr(0, good.size() - 3) + "DWX", Status::kFailed, "no DWC trailer"},
      {"junk after DWC", good + "\x1A", Status::kFailed, "no DWC trailer"},
      {"name without NUL", no_nul, Status::kFailed, "bad DWC directory"},
      {"data outside", outside, Status::kFailed, "bad DWC directory"},
      {"too short", "DWC", Status::kFailed, "no DWC trailer"},
  };
  for (const Case& c : cases) {
    const Result r = Read(c.archive, Named("FILE_ID.DIZ"));
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.detail;
    EXPECT_NE(Described(r).find(c.reason), std::string::npos) << c.what << ": " << r.detail;
    EXPECT_EQ(r.data, c.status == Status::kOk ? kDiz : "") << c.what;
  }
}

TEST(Dwc, EveryCutFails) {
  const std::string archive = DwcArchive(kThree);
  // No shorter piece ends in "DWC", so the trailer check refuses them all.
  for (std::size_t n = 0; n < archive.size(); ++n) {
    const Result r = Read(archive.substr(0, n), Named("FILE_ID.DIZ"));
    EXPECT_NE(r.status, Status::kOk) << "cut at " << n;
    EXPECT_TRUE(r.data.empty()) << "cut at " << n;
  }
}

// Success is allowed because some flips do not matter: the data of other members is not checked,
// the dates are not read, and bit 5 turns a letter of the name into its other case, which Named
// accepts.
TEST(Dwc, FlippedBytesFailOrGiveTheMember) {
  const std::string archive = DwcArchive(kThree);
  for (std::size_t i = 0; i < archive.size(); ++i) {
    for (int bit : {0, 5}) {
      std::string flipped = archive;
      flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
      const Result r = Read(flipped, Named("FILE_ID.DIZ"));
      if (r.status == Status::kOk) {
        EXPECT_EQ(r.data, kDiz) << "flip at " << i;
      } else {
        EXPECT_TRUE(r.data.empty()) << "flip at " << i;
      }
    }
  }
}

// Text of words from a fixed sequence, n bytes long.
std::string Words(std::size_t n) {
  static const char* const kWords[] = {"the ", "file ",    "area ",    "of ",          "a ",   "board ", "upload ",
                                       "DOS ", "archive ", "with\r\n", "description ", "and ", "its ",   "size "};
  std::uint32_t seed = 7;
  std::string text;
  while (text.size() < n) {
    // Wraps modulo 2^32, so the text is the same on each run. The first step gives 3429651764,
    // whose upper half, 52332, is 0 modulo 14: "the ". The upper bits are used because the low
    // ones repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    text += kWords[(seed >> 16) % 14];
  }
  text.resize(n);
  return text;
}

// The header's original size comes from data and its CRC from packed, so a packed made from other
// bytes passes the checksum and reaches the decoder.
DwcMember Crunched(const std::string& name, const std::string& data, std::string packed = {}) {
  DwcMember m(name, data, 1);
  m.packed = packed.empty() ? Crunch(data) : std::move(packed);
  return m;
}

TEST(Dwc, CrunchedMembersDecodeEitherWayOfTheExtraCodes) {
  // 18 bytes take no extra code; 1500 bytes take the first (where the
  // width goes from 9 to 10 bits), 9000 bytes several, on width changes
  // and between them.
  for (std::size_t n : {std::size_t{18}, std::size_t{1500}, std::size_t{9000}}) {
    const std::string text = n == 18 ? kDiz : Words(n);
    for (bool new_width : {true, false}) {
      const std::string archive =
          DwcArchive({kThree[0], Crunched("FILE_ID.DIZ", text, Crunch(text, 0, new_width)), kThree[1]});
      const Result r = Read(archive, Named("FILE_ID.DIZ"));
      ASSERT_EQ(r.status, Status::kOk) << n << " bytes, new width " << new_width << ": " << r.detail;
      EXPECT_TRUE(r.data == text) << n << " bytes, new width " << new_width;
      // Over the cap: its first bytes.
      EXPECT_EQ(Read(archive, Named("FILE_ID.DIZ"), 10).data, text.substr(0, 10));
    }
  }
}

TEST(Dwc, CrunchedMembersThatDoNotCheckGiveNothing) {
  const std::string text = Words(3000);
  const std::string packed = Crunch(text);
  DwcMember bad_crc = Crunched("FILE_ID.DIZ", text);
  bad_crc.crc = Crc16Arc(packed) ^ 0x8000;
  // Nothing is wrong with the member itself; the 30-byte headers in its case below cut off the
  // CRC.
  DwcMember no_crc = Crunched("FILE_ID.DIZ", text);
  // Enough to run past the reader's table: the first code adds nothing and the next 16128 fill 256
  // to 16383, while random bytes repeat too little for those codes to cover 40000 bytes.
  const std::string random = [] {
    std::string bytes;
    std::uint32_t seed = 1;
    for (int i = 0; i < 40000; ++i) bytes.push_back(static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24));
    return bytes;
  }();
  struct Case {
    const char* what;
    std::string archive;
    const char* reason;
  };
  // Three bytes too many leave at least 24 bits over, and the reader refuses from 16 up.
  const std::vector<Case> cases = {
      {"CRC", DwcArchive({bad_crc}), "checksum mismatch in FILE_ID.DIZ"},
      // The CRC-16 is over the packed bytes: these pass it and must fail
      // in the decoding.
      {"cut by a byte", DwcArchive({Crunched("FILE_ID.DIZ", text, packed.substr(0, packed.size() - 1))}), "cut short"},
      {"longer", DwcArchive({Crunched("FILE_ID.DIZ", text, packed + "\x12\x34\x56")}), "ends early"},
      // (Longer than its size, or ending early when a string ends there.)
      {"original size one less", DwcArchive({Crunched("FILE_ID.DIZ", text.substr(0, text.size() - 1), packed)}),
       "damaged: crunched data"},
      {"original size one more", DwcArchive({Crunched("FILE_ID.DIZ", text + "x", packed)}), "cut short"},
      {"extra code not 0", DwcArchive({Crunched("FILE_ID.DIZ", text, Crunch(text, 5))}), "unknown meaning"},
      {"full table", DwcArchive({Crunched("FILE_ID.DIZ", random)}), "past a full table"},
      {"no checksum", DwcArchive({no_crc}, {27, 30}), "without a checksum"},
  };
  for (const Case& c : cases) {
    const Result r = Read(c.archive, Named("FILE_ID.DIZ"));
    EXPECT_EQ(r.status, Status::kFailed) << c.what << ": " << r.detail;
    EXPECT_NE(Described(r).find(c.reason), std::string::npos) << c.what << ": " << r.detail;
    EXPECT_TRUE(r.data.empty()) << c.what;
  }
  // Without a checksum a stored member is still the bytes it holds.
  EXPECT_EQ(Read(DwcArchive({{"FILE_ID.DIZ", kDiz}}, {27, 30}), Named("FILE_ID.DIZ")).data, kDiz);
}

// Small archives of every kind the writer makes, some cut or with a byte
// changed: the fuzz target's seeds.
testing::Seeds Seeds(const std::string& fixture) {
  DwcMember in_folder("FILE_ID.DIZ", "in a folder\r\n");
  in_folder.path = "DOCS\\";
  const std::string crunched = DwcArchive({kThree[0], Crunched("FILE_ID.DIZ", Words(1500))});
  const std::string crunched_old_width =
      DwcArchive({Crunched("FILE_ID.DIZ", Words(900), Crunch(Words(900), 0, false))});
  testing::Seeds seeds = {
      {"h-fixture.dwc", fixture},
      {"h-three.dwc", DwcArchive(kThree)},
      {"h-wide.dwc", DwcArchive({kThree[0], kThree[2]}, {40, 48})},
      {"h-narrow.dwc", DwcArchive({kThree[0], kThree[2]}, {27, 30})},
      {"h-path.dwc", DwcArchive({in_folder, kThree[2]})},
      {"h-crunched.dwc", crunched},
      {"h-crunched-old-width.dwc", crunched_old_width},
      {"h-crunched-small.dwc", DwcArchive({Crunched("FILE_ID.DIZ", kDiz)})},
  };
  // Loops over a copy, because push_back on seeds may move its elements and leave the loop's
  // references dangling.
  for (const auto& [name, bytes] : testing::Seeds(seeds)) {
    if (name == "h-crunched.dwc" || name == "h-three.dwc") {
      std::string flipped = bytes;
      // In h-three.dwc this is byte 718 of 2156, a 'p' of PROG.EXE that becomes 't'.
      flipped[bytes.size() / 3] = static_cast<char>(flipped[bytes.size() / 3] ^ 0x04);
      seeds.push_back({name.substr(0, name.size() - 4) + "-flipped.dwc", flipped});
      // Keeps the second half, so the trailer and directory survive while the offsets in the
      // headers no longer fit the data.
      seeds.push_back({name.substr(0, name.size() - 4) + "-cut.dwc", bytes.substr(bytes.size() / 2)});
    }
  }
  return seeds;
}

// readers/testdata/diz_stored.dwc is this writer's archive, with the
// fuzz seeds.
INSTANTIATE_TEST_SUITE_P(Dwc, WrittenFixtureTest,
                         ::testing::Values(WrittenFixture{
                             "diz_stored.dwc",
                             [] {
                               return DwcArchive({{"README.TXT", "A stored member first.\r\n"}, {"FILE_ID.DIZ", kDiz}});
                             },
                             ReadDwc, nullptr, kDiz, "dwc_reader", Seeds}));

}  // namespace
}  // namespace diz::readers
