#include "readers/sqz.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "readers/crc.h"
#include "readers/source.h"
#include "readers/testing/le_bytes.h"
#include "readers/testing/results.h"
#include "readers/testing/written_fixture.h"
#include "tests/support/samples.h"

namespace diz::readers {
namespace {

using diz::readers::testing::Described;
using diz::readers::testing::ExpectAPickPastTheEntriesFindsNothing;
using diz::readers::testing::WrittenFixture;
using diz::readers::testing::WrittenFixtureTest;

using diz::readers::testing::Add16;
using diz::readers::testing::Add32;

const std::string kSamples = DIZ_FORMAT_SAMPLES "/";

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Picks the member whose last name part is name, as the stand-in does
// (without regard to case).
Chooser Named(std::string name) {
  return [name](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::string last = entries[i].name.substr(entries[i].name.find_last_of("\\/") + 1);
      if (last.size() == name.size() && std::equal(last.begin(), last.end(), name.begin(),
                                                   [](char a, char b) { return std::toupper(a) == std::toupper(b); })) {
        return i;
      }
    }
    return std::nullopt;
  };
}

Result Read(const std::string& archive, const Chooser& choose, std::size_t cap = 1 << 20) {
  MemorySource source(archive);
  return ReadSqz(source, {choose, cap});
}

// --- A writer of SQZ archives for the tests -----------------------------


struct SqzMember {
  SqzMember(std::string n, std::string d, int m = 0, std::string p = {})
      : name(std::move(n)), data(std::move(d)), method(m), packed(std::move(p)) {}
  std::string name;
  std::string data;  // the original bytes
  int method = 0;
  std::string packed;     // for methods 1 to 4; stored: data
  std::int64_t crc = -1;  // -1: the right one
  int sum_delta = 0;      // added to the header sum (a damaged header)
};

std::string MemberBlock(const SqzMember& m) {
  const std::string& packed = m.method == 0 ? m.data : m.packed;
  std::string h;
  h.push_back(static_cast<char>(m.method));
  Add32(h, static_cast<std::uint32_t>(packed.size()));
  Add32(h, static_cast<std::uint32_t>(m.data.size()));
  Add32(h, 0x5B2A6000);  // 2025-09-10 12:00
  h.push_back(0x20);
  Add32(h, m.crc < 0 ? Crc32(m.data) : static_cast<std::uint32_t>(m.crc));
  h += m.name;
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::string block;
  block.push_back(static_cast<char>(h.size()));
  block.push_back(static_cast<char>((sum + m.sum_delta) & 0xFF));
  return block + h + packed;
}

const std::string kArchiveHead("HLSQZ1\x00\x03", 8);
const std::string kEnd("\x03\x05\x00HLSQZ\x00", 9);  // the trailer block, then the end tag

std::string SqzArchive(const std::vector<SqzMember>& members, const std::string& before = "") {
  std::string archive = kArchiveHead + before;
  for (const SqzMember& m : members) archive += MemberBlock(m);
  return archive + kEnd;
}

// A comment block in either of the two layouts writers use: ten bytes of
// fields (sizes, flags, CRC-32) before the text, or a size and the text.
std::string CommentFielded(const std::string& text) {
  std::string b("\x01", 1);
  Add16(b, static_cast<std::uint32_t>(text.size()));
  Add16(b, static_cast<std::uint32_t>(text.size()));
  b.push_back(0);
  Add32(b, Crc32(text));
  return b + text;
}
std::string CommentSized(const std::string& text) {
  std::string b("\x01", 1);
  Add16(b, static_cast<std::uint32_t>(text.size()));
  return b + text;
}

// The LZ77 stream of methods 1 to 4, written from a list of tokens,
// block_symbols symbols per block. Each block's codes are flat over the
// symbols it uses (all of one length, the shortest that holds them), so
// the writer needs no tree building, and the code lengths go through the
// code-length code with runs of zeros, as an encoder sends them.
struct Token {
  int literal = -1;  // or a match:
  std::uint32_t length = 0, distance = 0;
};

class BitWriter {
 public:
  void Put(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      acc_ = acc_ << 1 | (value >> i & 1);
      if (++count_ == 8) {
        out_.push_back(static_cast<char>(acc_));
        acc_ = count_ = 0;
      }
    }
  }
  std::string Finish() {
    std::string s = out_;
    if (count_ > 0) s.push_back(static_cast<char>(acc_ << (8 - count_)));
    return s;
  }

 private:
  std::string out_;
  std::uint32_t acc_ = 0;
  int count_ = 0;
};

constexpr std::array<std::uint32_t, 32> kLengthBase = {0,  1,   2,   3,   4,   5,   6,   7,   8,   10, 12,
                                                       14, 16,  20,  24,  28,  32,  40,  48,  56,  64, 80,
                                                       96, 112, 128, 160, 192, 224, 256, 320, 384, 448};
constexpr std::array<int, 32> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                              3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6};
constexpr std::array<std::uint32_t, 31> kDistanceBase = {
    0,   1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,   129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 31> kDistanceExtra = {0, 0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5, 6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

std::uint32_t MaxLength(int method) { return method >= 3 ? 3 + 448 + 63 : 320; }

// A symbol and the extra bits after it.
struct Coded {
  int symbol;
  std::uint32_t extra = 0;
  int extra_bits = 0;
};

// A flat code over the symbols used: the rank of each in a fixed width.
struct FlatCode {
  explicit FlatCode(const std::vector<int>& symbols, int alphabet) : rank(static_cast<std::size_t>(alphabet), -1) {
    for (int s : symbols) rank[static_cast<std::size_t>(s)] = 0;
    for (int& r : rank) {
      if (r == 0) r = used++;
    }
    while ((1 << width) < used) ++width;
  }
  bool single() const { return used == 1; }
  int Length(int s) const { return rank[static_cast<std::size_t>(s)] < 0 ? 0 : width; }
  void Put(BitWriter& w, int s) const {
    if (!single()) w.Put(static_cast<std::uint32_t>(rank[static_cast<std::size_t>(s)]), width);
  }
  std::vector<int> rank;
  int used = 0;
  int width = 1;
};

void PutSmallLength(BitWriter& w, int length) {
  if (length < 7) {
    w.Put(static_cast<std::uint32_t>(length), 3);
  } else {
    w.Put(7, 3);
    w.Put((1u << (length - 7)) - 1, length - 7);
    w.Put(0, 1);
  }
}

// The code-length code or the distance code: count, then the lengths.
void PutSmallCode(BitWriter& w, const FlatCode& code, int alphabet, bool zeros_after_third) {
  if (code.single()) {
    w.Put(0, 5);
    for (int s = 0; s < alphabet; ++s) {
      if (code.Length(s) != 0) w.Put(static_cast<std::uint32_t>(s), 5);
    }
    return;
  }
  int n = alphabet;
  while (code.Length(n - 1) == 0) --n;
  w.Put(static_cast<std::uint32_t>(n), 5);
  for (int i = 0; i < n;) {
    PutSmallLength(w, code.Length(i++));
    if (zeros_after_third && i == 3) {
      int z = 0;
      while (z < 3 && i < n && code.Length(i) == 0) ++z, ++i;
      w.Put(static_cast<std::uint32_t>(z), 2);
    }
  }
}

// A literal/length symbol and, for a match, its distance symbol.
using Symbols = std::pair<Coded, std::optional<Coded>>;

// One block: its size, its three codes, its symbols.
void WriteBlock(BitWriter& w, const std::vector<Symbols>& coded) {
  std::vector<int> literal_symbols, distance_symbols;
  for (const auto& [c, d] : coded) {
    literal_symbols.push_back(c.symbol);
    if (d) distance_symbols.push_back(d->symbol);
  }
  if (distance_symbols.empty()) distance_symbols.push_back(0);
  const FlatCode literals(literal_symbols, 511), distances(distance_symbols, 31);

  w.Put(static_cast<std::uint32_t>(coded.size()), 14);
  // The literal/length lengths as code-length symbols: 0 one zero, 1
  // three to 18 zeros, 2 twenty and more, s a length of s - 2.
  std::vector<Coded> lengths;
  int n = 511;
  while (literals.Length(n - 1) == 0) --n;
  for (int i = 0; i < n;) {
    if (literals.Length(i) != 0) {
      lengths.push_back(Coded{literals.Length(i++) + 2});
      continue;
    }
    int z = 0;
    while (i + z < n && literals.Length(i + z) == 0) ++z;
    i += z;
    while (z > 0) {
      if (z >= 20) {
        std::uint32_t rest = static_cast<std::uint32_t>(z - 20);
        lengths.push_back(Coded{2});
        for (; rest >= 127; rest -= 127) lengths.push_back(Coded{-1, 127, 7});
        lengths.push_back(Coded{-1, rest, 7});
        z = 0;
      } else if (z >= 3) {
        const int run = std::min(z, 18);
        lengths.push_back(Coded{1, static_cast<std::uint32_t>(run - 3), 4});
        z -= run;
      } else {
        lengths.push_back(Coded{0});
        --z;
      }
    }
  }
  std::vector<int> length_symbols;
  for (const Coded& c : lengths) {
    if (c.symbol >= 0) length_symbols.push_back(c.symbol);
  }
  const FlatCode length_code(length_symbols, 19);
  if (literals.single()) {
    PutSmallCode(w, length_code, 19, true);  // sent, though unused
    w.Put(0, 9);
    w.Put(static_cast<std::uint32_t>(literal_symbols[0]), 9);
  } else {
    PutSmallCode(w, length_code, 19, true);
    w.Put(static_cast<std::uint32_t>(n), 9);
    for (const Coded& c : lengths) {
      if (c.symbol >= 0) length_code.Put(w, c.symbol);
      w.Put(c.extra, c.extra_bits);
    }
  }
  PutSmallCode(w, distances, 31, false);
  for (const auto& [c, d] : coded) {
    literals.Put(w, c.symbol);
    w.Put(c.extra, c.extra_bits);
    if (d) {
      distances.Put(w, d->symbol);
      w.Put(d->extra, d->extra_bits);
    }
  }
}

std::string LzStream(int method, const std::vector<Token>& tokens, std::size_t block_symbols) {
  BitWriter w;
  for (std::size_t first = 0; first < tokens.size(); first += block_symbols) {
    const std::size_t end = std::min(tokens.size(), first + block_symbols);
    std::vector<Symbols> coded;
    for (std::size_t i = first; i < end; ++i) {
      const Token& t = tokens[i];
      if (t.literal >= 0) {
        coded.push_back({Coded{t.literal}, std::nullopt});
        continue;
      }
      Coded c{0}, d{0};
      if (method >= 3) {
        int k = 31;
        while (kLengthBase[k] > t.length - 3) --k;
        c = Coded{256 + k, t.length - 3 - kLengthBase[k], kLengthExtra[k]};
      } else if (t.length < 195) {
        c = Coded{static_cast<int>(t.length) + 253};
      } else {
        c = Coded{448 + static_cast<int>(t.length - 195) / 2, (t.length - 195) % 2, 1};
      }
      if (method == 2 || method == 4) {
        int p = 30;
        while (kDistanceBase[p] > t.distance) --p;
        d = Coded{p, t.distance - kDistanceBase[p], kDistanceExtra[p]};
      } else if (t.distance < 2) {
        d = Coded{static_cast<int>(t.distance)};
      } else {
        int p = 1;
        while ((std::uint32_t{1} << p) <= t.distance) ++p;  // 2^(p-1) <= d < 2^p
        d = Coded{p, t.distance - (std::uint32_t{1} << (p - 1)), p - 1};
      }
      coded.push_back({c, d});
    }
    WriteBlock(w, coded);
  }
  return w.Finish();
}

// What the tokens stand for, over the window's starting contents.
std::string Expand(const std::vector<Token>& tokens) {
  std::vector<char> window(32768, 0);
  std::fill(window.end() - 64, window.end(), ' ');
  std::string out;
  std::uint32_t pos = 0;
  for (const Token& t : tokens) {
    if (t.literal >= 0) {
      window[pos] = static_cast<char>(t.literal);
      out.push_back(window[pos]);
      pos = (pos + 1) & 32767;
      continue;
    }
    for (std::uint32_t i = 0; i < t.length; ++i) {
      window[pos] = window[(pos - t.distance - 1) & 32767];
      out.push_back(window[pos]);
      pos = (pos + 1) & 32767;
    }
  }
  return out;
}

// Literals and matches of every length and distance code, drawn from a
// fixed sequence.
std::vector<Token> MixedTokens(int method, int count) {
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  std::vector<Token> tokens;
  for (int i = 0; i < count; ++i) {
    if (next() % 3 == 0) {
      tokens.push_back(Token{static_cast<int>(next() % 256), 0, 0});
    } else {
      const std::uint32_t length = 3 + next() % (MaxLength(method) - 2);
      const std::uint32_t distance = i % 7 == 0 ? 32767 - next() % 64 : next() % (1u << (next() % 16));
      tokens.push_back(Token{-1, length, std::min(distance, 32767u)});
    }
  }
  return tokens;
}

const std::string kDiz = "Test description\r\n";

// --- The samples ---------------------------------------------------------

struct SampleCase {
  const char* file;
  bool ok;
};

class SqzSamples : public ::testing::TestWithParam<SampleCase> {
 protected:
  void SetUp() override {
    DIZ_NEED_SAMPLE(GetParam().file);
    archive_ = FileBytes(kSamples + GetParam().file);
  }
  std::string archive_;
};

constexpr std::size_t kLicenseSize = 11357;
const std::string kLicenseStart = "                                 Apache License\n";

TEST_P(SqzSamples, WholeMemberOrFailure) {
  const Result r = Read(archive_, Named("LICENSE"));
  if (!GetParam().ok) {
    EXPECT_EQ(r.status, Status::kFailed);
    EXPECT_NE(Described(r).find("checksum mismatch"), std::string::npos) << r.detail;
    EXPECT_TRUE(r.data.empty());
    return;
  }
  ASSERT_EQ(r.status, Status::kOk) << r.detail;
  EXPECT_EQ(r.data.size(), kLicenseSize);
  EXPECT_EQ(r.data.substr(0, kLicenseStart.size()), kLicenseStart);
  if (std::filesystem::exists(kSamples + "sqz_store.sqz")) {
    // Every method gives the stored text (itself checked by its CRC-32).
    EXPECT_EQ(r.data, Read(FileBytes(kSamples + "sqz_store.sqz"), Named("LICENSE")).data);
  }
}

TEST_P(SqzSamples, ListingNamesAndSizes) {
  std::vector<Entry> listed;
  Read(archive_, [&listed](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
    listed = entries;
    return std::nullopt;
  });
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].name == "LICENSE" || listed[0].name == "..\\LICENSE") << listed[0].name;
  EXPECT_EQ(listed[0].size, kLicenseSize);
  EXPECT_EQ(Read(archive_, Named("FILE_ID.DIZ")).status, Status::kNotFound);
}

TEST_P(SqzSamples, CapGivesThePrefixUnchecked) {
  const Result r = Read(archive_, Named("LICENSE"), 100);
  ASSERT_EQ(r.status, Status::kOk) << r.detail;  // also the one with the wrong CRC: not checked
  EXPECT_EQ(r.data.size(), 100u);
  // (The sample of the wrong CRC has a byte of its text changed.)
  if (GetParam().ok) {
    EXPECT_EQ(r.data.substr(0, kLicenseStart.size()), kLicenseStart);
  }
}

TEST_P(SqzSamples, EveryCutFails) {
  for (std::size_t n = 0; n < archive_.size(); n += (n < 64 || n + 64 > archive_.size()) ? 1 : 97) {
    const Result r = Read(archive_.substr(0, n), Named("LICENSE"));
    EXPECT_EQ(r.status, Status::kFailed) << "cut at " << n;
    EXPECT_TRUE(r.data.empty()) << "cut at " << n;
  }
}

TEST_P(SqzSamples, FlippedBytesFailOrGiveTheText) {
  const Result good = Read(archive_, Named("LICENSE"));
  for (std::size_t i = 0; i < archive_.size(); i += (i < 64 ? 1 : 13)) {
    std::string flipped = archive_;
    flipped[i] = static_cast<char>(flipped[i] ^ (1 << (i % 8)));
    const Result r = Read(flipped, Named("LICENSE"));
    if (r.status == Status::kOk) {
      EXPECT_EQ(r.data, good.data) << "flip at " << i;
    } else {
      EXPECT_TRUE(r.data.empty()) << "flip at " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sqz, SqzSamples,
                         ::testing::Values(SampleCase{"sqz_store.sqz", true}, SampleCase{"sqz_license_m1.sqz", true},
                                           SampleCase{"sqz_license_m3.sqz", true},
                                           SampleCase{"sqz_wrongcrc.sqz", false}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           return name.substr(4, name.find('.') - 4);
                         });

// --- Archives of the test writer -----------------------------------------

TEST(Sqz, StoredMembersFileIdNotFirst) {
  const std::string archive = SqzArchive({{"README.TXT", "read me\r\n"},
                                          {"DOCS\\FILE_ID.DIZ", "in a folder\r\n"},
                                          {"FILE_ID.DIZ", kDiz},
                                          {"PROG.EXE", std::string(3000, 'x')}});
  std::vector<Entry> listed;
  const Result r = Read(archive, [&listed](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
    listed = entries;
    return 2;
  });
  ASSERT_EQ(r.status, Status::kOk) << r.detail;
  EXPECT_EQ(r.data, kDiz);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[1].name, "DOCS\\FILE_ID.DIZ");
  EXPECT_EQ(listed[3].size, 3000u);
  EXPECT_EQ(Read(archive, Named("PROG.EXE")).data, std::string(3000, 'x'));
  ExpectAPickPastTheEntriesFindsNothing(ReadSqz, archive);
}

TEST(Sqz, CommentBlockInEitherLayout) {
  // Each layout must be read so that the member after it is found; a
  // comment whose sizes fit neither is a damaged block list.
  const std::string text = "A comment of some length, 40 bytes long.";
  for (const std::string& comment : {CommentFielded(text), CommentSized(text)}) {
    const Result r = Read(SqzArchive({{"FILE_ID.DIZ", kDiz}}, comment), Named("FILE_ID.DIZ"));
    ASSERT_EQ(r.status, Status::kOk) << r.detail;
    EXPECT_EQ(r.data, kDiz);
  }
  std::string bad = CommentSized(text);
  bad[1] = 100;  // both readings now point into the member or past it
  bad[3] = 100;
  const Result r = Read(SqzArchive({{"FILE_ID.DIZ", kDiz}}, bad), Named("FILE_ID.DIZ"));
  EXPECT_EQ(r.status, Status::kFailed);
  EXPECT_TRUE(r.data.empty());
}

TEST(Sqz, DamagedArchives) {
  struct Case {
    const char* what;
    std::string archive;
    Status status;
    const char* reason;
  };
  SqzMember bad_sum{"FILE_ID.DIZ", kDiz};
  bad_sum.sum_delta = 1;
  SqzMember bad_crc{"FILE_ID.DIZ", kDiz};
  bad_crc.crc = 0x12345678;
  SqzMember method5{"FILE_ID.DIZ", kDiz, 5, "xx"};
  SqzMember short_stored{"FILE_ID.DIZ", kDiz};
  const std::string good = SqzArchive({short_stored});
  std::string sizes_differ = good;
  sizes_differ[8 + 2 + 5] = static_cast<char>(kDiz.size() + 1);  // original size one more than packed
  sizes_differ[8 + 1] = static_cast<char>(sizes_differ[8 + 1] + 1);
  const std::vector<Case> cases = {
      {"header sum", SqzArchive({{"README.TXT", "x"}, bad_sum}), Status::kFailed, "damaged"},
      {"member CRC", SqzArchive({bad_crc}), Status::kFailed, "checksum mismatch in FILE_ID.DIZ"},
      {"password and CRC", SqzArchive({bad_crc}, std::string("\x02\x04\x00\x01\x02\x03\x04", 7)), Status::kFailed,
       "password"},
      {"method 5", SqzArchive({method5}), Status::kFailed, "unsupported: method 5 in FILE_ID.DIZ"},
      {"no end tag", good.substr(0, good.size() - 1), Status::kFailed, "cut short"},
      {"stored sizes", sizes_differ, Status::kFailed, "damaged"},
      {"not SQZ", "HLSQX1" + good.substr(6), Status::kFailed, "damaged"},
      {"garbage after the end", good + "garbage", Status::kOk, ""},
      {"empty archive", kArchiveHead + std::string(1, '\0'), Status::kNotFound, ""},
  };
  for (const Case& c : cases) {
    const Result r = Read(c.archive, Named("FILE_ID.DIZ"));
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.detail;
    EXPECT_NE(Described(r).find(c.reason), std::string::npos) << c.what << ": " << r.detail;
    EXPECT_EQ(r.data, c.status == Status::kOk ? kDiz : "") << c.what;
  }
}

TEST(Sqz, ReasonsAreOneLine) {
  // A name may hold any byte; the reason shows control bytes as '?'.
  const Result r = Read(SqzArchive({{"A\r\nB.DIZ", kDiz, 7, "xx"}}), Named("A\r\nB.DIZ"));
  EXPECT_EQ(r.status, Status::kFailed);
  EXPECT_EQ(Described(r), "unsupported: method 7 in A??B.DIZ");
}

TEST(Sqz, EveryMethodRoundTrips) {
  for (int method = 1; method <= 4; ++method) {
    const std::vector<Token> tokens = MixedTokens(method, 3000);
    const std::string text = Expand(tokens);
    SqzMember m{"FILE_ID.DIZ", text, method, LzStream(method, tokens, 700)};
    const Result r = Read(SqzArchive({m}), Named("FILE_ID.DIZ"), text.size());
    ASSERT_EQ(r.status, Status::kOk) << "method " << method << ": " << r.detail;
    EXPECT_TRUE(r.data == text) << "method " << method;
    // Cut by a byte, the stream runs dry: damaged, not the text.
    SqzMember cut = m;
    cut.packed.pop_back();
    const Result c = Read(SqzArchive({cut}), Named("FILE_ID.DIZ"));
    EXPECT_EQ(c.status, Status::kFailed) << "method " << method;
    EXPECT_TRUE(c.data.empty());
  }
}

TEST(Sqz, CodesOutsideTheTablesAreDamaged) {
  // A length code beyond the 32 of methods 3 and 4, and a distance code
  // beyond the window of methods 1 and 3.
  struct Case {
    int method;
    Coded length, distance;
    const char* reason;
  };
  const std::vector<Case> cases = {{3, Coded{256 + 32}, Coded{0}, "bad length code"},
                                   {4, Coded{510}, Coded{0}, "bad length code"},
                                   {1, Coded{256}, Coded{17}, "distance beyond the window"},
                                   {3, Coded{256}, Coded{30}, "distance beyond the window"}};
  for (const Case& c : cases) {
    BitWriter w;
    WriteBlock(w, {{Coded{'a'}, std::nullopt}, {c.length, c.distance}});
    w.Put(0, 30);
    SqzMember m{"FILE_ID.DIZ", std::string(50, 'a'), c.method, w.Finish()};
    const Result r = Read(SqzArchive({m}), Named("FILE_ID.DIZ"));
    EXPECT_EQ(r.status, Status::kFailed) << "method " << c.method;
    EXPECT_NE(Described(r).find(c.reason), std::string::npos) << r.detail;
  }
}

TEST(Sqz, CodesLongerThanTheirBlockCanUseAreDamaged) {
  // One symbol per block, coded in 16 bits: no encoder makes a code that
  // deep for one use, and thousands of such blocks would cost a table of
  // 65536 entries each. The same block with its symbol in 1 bit decodes.
  for (int bits : {16, 1}) {
    BitWriter w;
    for (int block = 0; block < 3; ++block) {
      w.Put(1, 14);        // one symbol
      w.Put(0, 5);         // code-length code: a single symbol,
      w.Put(bits + 2, 5);  //   the length bits
      w.Put(2, 9);         // literal lengths for 'symbols' 0 and 1
      w.Put(0, 5);         // distance code: a single symbol
      w.Put(0, 5);
      w.Put(0, bits);  // the literal 0
    }
    SqzMember m{"FILE_ID.DIZ", std::string(3, '\0'), 1, w.Finish()};
    const Result r = Read(SqzArchive({m}), Named("FILE_ID.DIZ"));
    if (bits == 16) {
      EXPECT_EQ(r.status, Status::kFailed);
      EXPECT_NE(Described(r).find("bad code tables"), std::string::npos) << r.detail;
    } else {
      EXPECT_EQ(r.status, Status::kOk) << r.detail;
      EXPECT_EQ(r.data, std::string(3, '\0'));
    }
  }
}

// Small archives of every kind the writer makes, some cut or with a byte
// changed: the fuzz target's seeds.
testing::Seeds Seeds(const std::string& fixture) {
  testing::Seeds seeds = {
      {"h-fixture.sqz", fixture},
      {"h-comments.sqz", SqzArchive({{"FILE_ID.DIZ", kDiz}}, CommentFielded("fielded") + CommentSized("sized"))},
      {"h-label-password.sqz", SqzArchive({{"A.TXT", "a"}, {"FILE_ID.DIZ", kDiz}},
                                          std::string("\x05\x0D\x00\x00\x00\x00\x00\x00\x00\x00\x00LABEL", 16) +
                                              std::string("\x02\x04\x00\x01\x02\x03\x04", 7))},
  };
  for (int method = 1; method <= 4; ++method) {
    const std::vector<Token> tokens = MixedTokens(method, 60);
    const std::string archive = SqzArchive({{"FILE_ID.DIZ", Expand(tokens), method, LzStream(method, tokens, 25)}});
    const std::string m = std::to_string(method);
    seeds.push_back({"h-method" + m + ".sqz", archive});
    seeds.push_back({"h-method" + m + "-cut.sqz", archive.substr(0, archive.size() / 2)});
    std::string flipped = archive;
    flipped[archive.size() / 3] = static_cast<char>(flipped[archive.size() / 3] ^ 0x10);
    seeds.push_back({"h-method" + m + "-flipped.sqz", flipped});
  }
  return seeds;
}

// readers/testdata/diz_stored.sqz is this writer's archive, with the
// fuzz seeds.
INSTANTIATE_TEST_SUITE_P(Sqz, WrittenFixtureTest,
                         ::testing::Values(WrittenFixture{
                             "diz_stored.sqz",
                             [] {
                               return SqzArchive({{"README.TXT", "A stored member first.\r\n"}, {"FILE_ID.DIZ", kDiz}});
                             },
                             ReadSqz, nullptr, kDiz, "sqz_reader", Seeds}));

}  // namespace
}  // namespace diz::readers
