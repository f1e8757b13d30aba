#include "readers/dwc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "readers/crc.h"
#include "readers/source.h"

namespace diz::readers {
namespace {

const std::string kTestData = DIZ_READERS_TESTDATA "/";
const std::string kDiz = "Test description\r\n";

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

Chooser Named(std::string name) {
  return [name](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string& n = entries[i].name;
      if (n.size() == name.size() &&
          std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) { return std::toupper(a) == std::toupper(b); })) {
        return i;
      }
    }
    return std::nullopt;
  };
}

Result Read(const std::string& archive, const Chooser& choose, std::size_t cap = 1 << 20) {
  MemorySource source(archive);
  return ReadDwc(source, choose, cap);
}

// --- A writer of DWC archives for the tests ------------------------------

void Put16(std::string& s, std::uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// LZW as the crunched members hold it: codes MSB first from 9 bits
// (growing one code before the table needs it) to 14, new strings from
// 256, no clear or end code, and after every 512 codes from the 256th on
// an extra code of 0.
std::string Crunch(const std::string& data, std::uint32_t extra_code = 0) {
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
  int next_enc = 256;         // the writer's next new string
  int next_dec = 256;         // the reader's, one code behind
  int width = 9;
  std::uint64_t codes = 0;
  auto emit = [&](int code) {
    if (width < 14 && next_dec >= (1 << width) - 1) ++width;
    put(static_cast<std::uint32_t>(code), width);
    if (codes > 0 && next_dec < (1 << 14)) ++next_dec;
    ++codes;
    if (codes % 512 == 256) put(extra_code, width);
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
    emit(prefix);
    if (next_enc < (1 << 14)) table[{prefix, c}] = next_enc++;
    prefix = c;
  }
  if (prefix >= 0) emit(prefix);
  if (count > 0) out.push_back(static_cast<char>(acc << (8 - count)));
  return out;
}

struct DwcMember {
  DwcMember(std::string n, std::string d, int m = 2) : name(std::move(n)), data(std::move(d)), method(m) {}
  std::string name;
  std::string data;  // the original bytes
  int method = 2;    // 2 stored, 1 crunched
  int flags = 0;
  std::string path;  // stored after the data
  std::int32_t crc = -1;  // -1: the right one
  std::string packed;     // for method 1; empty: Crunch(data)
};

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
    Put32(h, static_cast<std::uint32_t>(m.data.size()));
    Put32(h, 1757505600);  // 2025-09-10 12:00 UTC
    Put32(h, static_cast<std::uint32_t>(packed.size()));
    Put32(h, static_cast<std::uint32_t>(archive.size()));
    h.push_back(static_cast<char>(m.method | m.flags << 4));
    h.push_back(0);                                                         // no comment
    h.push_back(static_cast<char>(m.path.empty() ? 0 : m.path.size() + 1));  // with its NUL
    Put16(h, m.crc < 0 ? Crc16Arc(packed) : static_cast<std::uint32_t>(m.crc));
    h.resize(layout.header, '\0');
    directory += h;
    archive += packed + m.path;
  }
  archive += directory;
  archive += std::string(layout.trailer - 27, '\0');
  Put16(archive, static_cast<std::uint32_t>(layout.trailer));
  archive.push_back(static_cast<char>(layout.header));
  archive += std::string(13, '\0');  // no header file
  Put32(archive, 1757505600);
  Put32(archive, static_cast<std::uint32_t>(layout.count < 0 ? members.size() : layout.count));
  return archive + "DWC";
}

std::vector<Entry> Listing(const std::string& archive) {
  std::vector<Entry> listed;
  Read(archive, [&listed](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
    listed = entries;
    return std::nullopt;
  });
  return listed;
}

const std::vector<DwcMember> kThree = {{"README.TXT", "read me\r\n"}, {"PROG.EXE", std::string(2000, 'p')},
                                       {"FILE_ID.DIZ", kDiz}};

TEST(Dwc, StoredMembersFileIdNotFirst) {
  const std::string archive = DwcArchive(kThree);
  const Result r = Read(archive, Named("file_id.diz"));
  ASSERT_EQ(r.status, Status::kOk) << r.reason;
  EXPECT_EQ(r.data, kDiz);
  const std::vector<Entry> listed = Listing(archive);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].name, "PROG.EXE");
  EXPECT_EQ(listed[1].size, 2000u);
  EXPECT_EQ(Read(archive, Named("PROG.EXE")).data, std::string(2000, 'p'));
  EXPECT_EQ(Read(archive, Named("NONE.TXT")).status, Status::kNotFound);
  // A longer trailer and longer member headers are read by their sizes.
  const Result wide = Read(DwcArchive(kThree, {40, 48}), Named("FILE_ID.DIZ"));
  ASSERT_EQ(wide.status, Status::kOk) << wide.reason;
  EXPECT_EQ(wide.data, kDiz);
  // Over the cap: the first cap bytes.
  EXPECT_EQ(Read(archive, Named("FILE_ID.DIZ"), 4).data, "Test");
}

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
  const std::vector<Case> cases = {
      {"bad CRC", DwcArchive({kThree[0], bad_crc}), Status::kFailed, "checksum mismatch in FILE_ID.DIZ"},
      {"encrypted", DwcArchive({encrypted}), Status::kFailed, "encrypted"},
      {"method 3", DwcArchive({method3}), Status::kFailed, "unsupported method 3 in FILE_ID.DIZ"},
      {"count one too many", DwcArchive(kThree, {27, 34, 4}), Status::kFailed, "damaged archive"},
      {"count far too many", DwcArchive(kThree, {27, 34, 100000}), Status::kFailed, "damaged archive"},
      {"count one too few", DwcArchive(kThree, {27, 34, 2}), Status::kOk, ""},  // the last two are listed
      {"count leaves it out", DwcArchive({{"FILE_ID.DIZ", kDiz}, kThree[0]}, {27, 34, 1}), Status::kNotFound, ""},
      {"header size too small", DwcArchive(kThree, {27, 29}), Status::kFailed, "bad DWC trailer"},
      {"header size one more", good.substr(0, good.size() - 25) + '\x23' + good.substr(good.size() - 24),
       Status::kFailed, "bad DWC directory"},
      {"header size one less", good.substr(0, good.size() - 25) + '\x21' + good.substr(good.size() - 24),
       Status::kFailed, "bad DWC directory"},
      {"trailer size too small", good.substr(0, good.size() - 27) + std::string("\x1A\x00", 2) +
                                     good.substr(good.size() - 25), Status::kFailed, "bad DWC trailer"},
      {"trailer size too large", good.substr(0, good.size() - 27) + std::string("\xFF\x7F", 2) +
                                     good.substr(good.size() - 25), Status::kFailed, "bad DWC trailer"},
      {"no DWC at the end", good.substr(0, good.size() - 3) + "DWX", Status::kFailed, "no DWC trailer"},
      {"junk after DWC", good + "\x1A", Status::kFailed, "no DWC trailer"},
      {"name without NUL", no_nul, Status::kFailed, "bad DWC directory"},
      {"data outside", outside, Status::kFailed, "bad DWC directory"},
      {"too short", "DWC", Status::kFailed, "no DWC trailer"},
  };
  for (const Case& c : cases) {
    const Result r = Read(c.archive, Named("FILE_ID.DIZ"));
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.reason;
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.what << ": " << r.reason;
    EXPECT_EQ(r.data, c.status == Status::kOk ? kDiz : "") << c.what;
  }
}

TEST(Dwc, EveryCutFails) {
  const std::string archive = DwcArchive(kThree);
  for (std::size_t n = 0; n < archive.size(); ++n) {
    const Result r = Read(archive.substr(0, n), Named("FILE_ID.DIZ"));
    EXPECT_NE(r.status, Status::kOk) << "cut at " << n;
    EXPECT_TRUE(r.data.empty()) << "cut at " << n;
  }
}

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

TEST(Dwc, FixtureHoldsTheDescription) {
  // readers/testdata/diz_stored.dwc is this writer's archive; with
  // DIZ_WRITE_FIXTURES set the test writes it anew.
  const std::string archive = DwcArchive({{"README.TXT", "A stored member first.\r\n"}, {"FILE_ID.DIZ", kDiz}});
  const std::string path = kTestData + "diz_stored.dwc";
  if (std::getenv("DIZ_WRITE_FIXTURES") != nullptr) std::ofstream(path, std::ios::binary) << archive;
  EXPECT_EQ(FileBytes(path), archive);
  const Result r = Read(FileBytes(path), Named("FILE_ID.DIZ"));
  ASSERT_EQ(r.status, Status::kOk) << r.reason;
  EXPECT_EQ(r.data, kDiz);
}

}  // namespace
}  // namespace diz::readers
