#include "unarchiver/names.h"

#include <gtest/gtest.h>

namespace diz::unarc {
namespace {

TEST(NamesTest, EachProgramNameSelectsItsFormatWhateverTheDirectory) {
  EXPECT_EQ(12u, ProgramNames().size());
  for (const ProgramName& p : ProgramNames()) {
    EXPECT_EQ(p.format, FormatForProgram(p.name));
    EXPECT_EQ(p.format, FormatForProgram(std::string("/opt/x/") + p.name));
  }
  for (const char* other : {"", "pkunzip.exe", "PKUNZIP", "diz-unarc", "/PKUNZIP.EXE/"})
    EXPECT_FALSE(FormatForProgram(other).has_value()) << other;
}

TEST(NamesTest, TheLastTwoArgumentsAreArchiveAndMember) {
  EXPECT_FALSE(RequestFromArgs({}).has_value());
  EXPECT_FALSE(RequestFromArgs({"A.ZIP"}).has_value());
  auto r = RequestFromArgs({"-o", "-ed", "-3", "--", "A.ZIP", "FILE_ID.DIZ"});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ("A.ZIP", r->archive);
  EXPECT_EQ("FILE_ID.DIZ", r->member);
}

}  // namespace
}  // namespace diz::unarc
