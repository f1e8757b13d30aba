#include "readers/lh5.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "readers/crc.h"
#include "readers/source.h"
#include "readers/testing/results.h"
#include "readers/testing/test_text.h"

namespace diz::readers {
namespace {

using diz::readers::testing::Described;
using diz::readers::testing::TestText;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bits written most significant first.
class BitWriter {
 public:
  BitWriter& Put(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (bits_ % 8 == 0) bytes_ += '\0';
      if (value >> i & 1) bytes_.back() = static_cast<char>(bytes_.back() | 0x80 >> bits_ % 8);
      ++bits_;
    }
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int bits_ = 0;
};

// The bytes decoded, and in why the result as Described gives it.
std::string Decode(const std::string& stream, std::size_t size, int window_bits, std::string* why) {
  MemorySource source(stream);
  std::string out;
  WorkBudget budget(stream.size());
  *why = Described(DecodeLzh(source, 0, stream.size(), size, LzhOptions{window_bits}, budget, &out));
  return out;
}

// Streams of one text made by an LHA archiver with its three windows; the
// wrong window does not decode them.
TEST(Lh5, WindowSizes) {
  const std::string text = TestText(24000);
  struct Case {
    const char* file;
    int window_bits;
  } cases[] = {{"gen24000.lh5", 13}, {"gen24000.lh6", 15}, {"gen24000.lh7", 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string stream = Slurp(std::string(DIZ_READERS_TESTDATA) + "/" + c.file);
    ASSERT_FALSE(stream.empty());
    std::string why;
    std::string out = Decode(stream, text.size(), c.window_bits, &why);
    EXPECT_EQ(why, "ok");
    EXPECT_TRUE(out == text);
    EXPECT_EQ(Crc16Arc(out), 0x2F83);
    // Stopped early: exactly the bytes asked for.
    EXPECT_TRUE(Decode(stream, 5000, c.window_bits, &why) == text.substr(0, 5000));
    EXPECT_EQ(why, "ok");
  }
  const std::string lh6 = Slurp(std::string(DIZ_READERS_TESTDATA) + "/gen24000.lh6");
  std::string why;
  EXPECT_NE(Decode(lh6, text.size(), 13, &why), text);
}

// Blocks built by hand: one-symbol codes that take no bits, a match that
// reaches back before the start (spaces), then the data running out.
TEST(Lh5, HandMadeBlocks) {
  BitWriter w;
  // Block 1: two symbols; the literal code is 'A' alone.
  w.Put(2, 16).Put(0, 5).Put(0, 5).Put(0, 9).Put('A', 9).Put(0, 4).Put(0, 4);
  // Block 2: one match of length 5 (symbol 258), distance symbol 4: 8 + 3 bits.
  w.Put(1, 16).Put(0, 5).Put(0, 5).Put(0, 9).Put(258, 9).Put(0, 4).Put(4, 4).Put(0, 3);
  std::string why;
  EXPECT_EQ(Decode(w.bytes(), 7, 13, &why), "AA     ");
  EXPECT_EQ(why, "ok");
  EXPECT_EQ(Decode(w.bytes(), 4, 13, &why), "AA  ");
  // Asked for more than the stream holds.
  EXPECT_EQ(Decode(w.bytes(), 8, 13, &why), "");
  EXPECT_EQ(why, "damaged: compressed data cut short");

  // A literal code with a 16-bit code (symbol 1) takes a block of some
  // two thousand symbols to come from symbol counts; in a block of one it
  // is refused.
  auto long_code_block = [](std::uint32_t symbols) {
    BitWriter b;
    b.Put(symbols, 16).Put(19, 5).Put(2, 3).Put(0, 3).Put(0, 3).Put(0, 2).Put(2, 3);  // pre-code: 0, 3 and
    for (int i = 4; i < 18; ++i) b.Put(0, 3);                                           // 18, 18 as '0'
    b.Put(1, 3);
    b.Put(2, 9).Put(3, 2).Put(0, 1);  // literal lengths 1 (symbol 0) and 16 (symbol 1)
    b.Put(0, 4).Put(0, 4);            // distance code: 0 alone
    for (std::uint32_t i = 0; i < symbols; ++i) b.Put(0, 1);
    return b;
  };
  EXPECT_EQ(Decode(long_code_block(1920).bytes(), 1920, 13, &why), std::string(1920, '\0'));
  EXPECT_EQ(why, "ok");

  struct Case {
    const char* what;
    BitWriter stream;
    const char* reason;
  } cases[] = {
      {"an empty block", BitWriter().Put(0, 16).Put(0, 16), "damaged: empty block in compressed data"},
      {"an over-full pre-code",
       BitWriter().Put(1, 16).Put(3, 5).Put(1, 3).Put(1, 3).Put(1, 3).Put(0, 2).Put(0, 16),
       "damaged: bad code table in compressed data"},
      {"a single literal out of range", BitWriter().Put(1, 16).Put(0, 5).Put(0, 5).Put(0, 9).Put(510, 9).Put(0, 16),
       "damaged: bad code table in compressed data"},
      {"a pre-code length over 16",
       BitWriter().Put(1, 16).Put(1, 5).Put(7, 3).Put(0x3FF, 10).Put(0, 16),
       "damaged: bad code table in compressed data"},
      {"a 16-bit code in a block of one", long_code_block(1).Put(0, 16),
       "damaged: bad code table in compressed data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.stream.bytes(), 10, 13, &why), "");
    EXPECT_EQ(why, c.reason);
  }
}

}  // namespace
}  // namespace diz::readers
