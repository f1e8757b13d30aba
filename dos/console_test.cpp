/*
 * Checks that ConsoleName swaps control bytes one for one and keeps the rest, 0x80 and up
 * included.
 */
#include "dos/console.h"

#include <gtest/gtest.h>

#include <string>

namespace diz {
namespace {

TEST(ConsoleName, ControlBytesBecomeQuestionMarks) {
  std::string every;
  for (int c = 1; c < 256; ++c) every.push_back(static_cast<char>(c));
  std::string shown = ConsoleName(every);
  ASSERT_EQ(shown.size(), every.size());
  for (std::size_t i = 0; i < every.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(every[i]);
    EXPECT_EQ(shown[i], c < 0x20 || c == 0x7F ? '?' : every[i]) << int(c);
  }
  // The length 3 keeps the NUL, which the loop above leaves out.
  EXPECT_EQ(ConsoleName(std::string("a\0b", 3)), "a?b");
}

}  // namespace
}  // namespace diz
