/*
 * Checks the layers the archive readers decode through, against known or hand-worked values:
 * checksums, bit readers and canonical Huffman codes. The bit tests stack a MemorySource over a
 * string, a ByteStream over a stretch of it, and an LsbBits or MsbBits on top. Reading uses up the
 * stream, so each bit reader gets its own ByteStream, and the expected values hold only in the
 * order written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers/bits.h"
#include "readers/crc.h"
#include "readers/huffman.h"
#include "readers/source.h"

namespace diz::readers {
namespace {

TEST(Crc, CheckValues) {
  EXPECT_EQ(Crc16Arc("123456789"), 0xBB3D);
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  // In pieces as whole.
  EXPECT_EQ(Crc16Arc("6789", Crc16Arc("12345")), 0xBB3D);
  EXPECT_EQ(Crc32("6789", Crc32("12345")), 0xCBF43926u);
}

TEST(Bits, BothOrdersAndOverrun) {
  const std::string bytes("\xB4\x0F", 2);  // 1011 0100, 0000 1111
  MemorySource source(bytes);
  ByteStream lsb_bytes(source, 0, 2);
  LsbBits lsb(lsb_bytes);
  EXPECT_EQ(lsb.Read(3), 0b100u);
  // The 5 bits left of 0xB4 (10110) come out lowest, and the low 2 bits of 0x0F (11) go above
  // them.
  EXPECT_EQ(lsb.Read(7), 0b1110110u);
  EXPECT_FALSE(lsb.overrun());
  EXPECT_EQ(lsb.Read(8), 0b000011u);  // 6 bits left, then zeros
  EXPECT_TRUE(lsb.overrun());

  ByteStream msb_bytes(source, 0, 2);
  MsbBits msb(msb_bytes);
  // Peek takes nothing: the Read after it starts at the same bit.
  EXPECT_EQ(msb.Peek(4), 0b1011u);
  EXPECT_EQ(msb.Read(3), 0b101u);
  EXPECT_EQ(msb.Read(9), 0b101000000u);
  EXPECT_EQ(msb.Read(4), 0b1111u);
  EXPECT_FALSE(msb.overrun());
}

TEST(Bits, WordUnitsAreLittleEndian) {
  const std::string bytes("\x34\x12\x78\x56", 4);
  MemorySource source(bytes);
  ByteStream words16(source, 0, 4);
  MsbBits w16(words16, 2);
  EXPECT_EQ(w16.Read(16), 0x1234u);
  EXPECT_EQ(w16.Read(16), 0x5678u);
  ByteStream words32(source, 0, 4);
  MsbBits w32(words32, 4);
  // The four bytes form 0x56781234, read from the top bit down, so the last byte comes first.
  EXPECT_EQ(w32.Read(8), 0x56u);
  EXPECT_EQ(w32.Read(24), 0x781234u);
}

TEST(Bits, StretchEndsAtTheArchive) {
  const std::string bytes("abc");
  MemorySource source(bytes);
  ByteStream stream(source, 1, 100);
  EXPECT_EQ(stream.Byte(), 'b');
  EXPECT_EQ(stream.Byte(), 'c');
  EXPECT_TRUE(stream.at_end());
  // Reaching the end is no overrun; only asking for a byte beyond it is, and that byte reads as 0.
  EXPECT_FALSE(stream.overrun());
  EXPECT_EQ(stream.Byte(), 0);
  EXPECT_TRUE(stream.overrun());
}

TEST(Huffman, CanonicalCodesAndErrors) {
  // Lengths A=2, B=1, C=3, D=3: B=0, A=10, C=110, D=111.
  Huffman h;
  ASSERT_TRUE(h.Build({2, 1, 3, 3}, 3));
  const std::string bytes("\x5B\x80", 2);  // 0 10 110 11 | 1: B A C D
  MemorySource source(bytes);
  ByteStream stream(source, 0, 2);
  MsbBits bits(stream);
  EXPECT_EQ(h.Decode(bits), 1);
  EXPECT_EQ(h.Decode(bits), 0);
  EXPECT_EQ(h.Decode(bits), 2);
  EXPECT_EQ(h.Decode(bits), 3);

  // Three 1-bit codes cannot fit, as one bit has only two values.
  EXPECT_FALSE(h.Build({1, 1, 1}, 3));   // over-subscribed
  EXPECT_FALSE(h.Build({0, 0}, 3));      // nothing used
  EXPECT_FALSE(h.Build({4}, 3));         // longer than the table
  ASSERT_TRUE(h.Build({2, 0, 0}, 2));    // 00 only: 01, 10, 11 are no code
  const std::string ones("\xFF", 1);
  MemorySource one_source(ones);
  ByteStream one_stream(one_source, 0, 1);
  MsbBits one_bits(one_stream);
  EXPECT_EQ(h.Decode(one_bits), -1);
}

TEST(Huffman, GivenOrderForEqualLengths) {
  Huffman h;
  // Without the order list, equal lengths get codes by symbol number, as in the test above.
  ASSERT_TRUE(h.Build({1, 1}, 1, {1, 0}));  // symbol 1 gets code 0
  const std::string bytes("\x40", 1);        // 0 1
  MemorySource source(bytes);
  ByteStream stream(source, 0, 1);
  MsbBits bits(stream);
  EXPECT_EQ(h.Decode(bits), 1);
  EXPECT_EQ(h.Decode(bits), 0);
}

}  // namespace
}  // namespace diz::readers
