/*
 * Checks the table of program names against a second list written out here, and the taking of
 * archive and member from the arguments.
 */
#include "unarchiver/names.h"

#include <gtest/gtest.h>

namespace diz::unarc {
namespace {

TEST(NamesTest, EachProgramNameSelectsItsFormatWhateverTheDirectory) {
  const std::pair<const char*, Format> names[] = {
      {"DWC.EXE", Format::kDwc}, {"ZOO.EXE", Format::kZoo}, {"PKUNZIP.EXE", Format::kZip},
      {"PKUNPAK.EXE", Format::kArc}, {"PAK.EXE", Format::kPak}, {"LHA.EXE", Format::kLha},
      {"ARJ.EXE", Format::kArj}, {"SQZ.EXE", Format::kSqz}, {"RAR.EXE", Format::kRar},
      {"UC.EXE", Format::kUc}, {"JAR16", Format::kJar}, {"ACE", Format::kAce},
      {"UN7Z", Format::kSevenZ}, {"UNTAR", Format::kTar},
  };
  // Without this a name added to the table but not to this list would go untested.
  EXPECT_EQ(ProgramNames().size(), std::size(names));
  for (const auto& [name, format] : names) {
    EXPECT_EQ(FormatForProgram(name), format) << name;
    EXPECT_EQ(FormatForProgram(std::string("/opt/x/") + name), format) << name;
  }
  // Names are compared whole, so PKUNZIP without its extension selects nothing.
  for (const char* other : {"", "pkunzip.exe", "PKUNZIP", "diz-unarc", "/PKUNZIP.EXE/", "7z", "tar", "un7z"})
    EXPECT_FALSE(FormatForProgram(other).has_value()) << other;
}

TEST(NamesTest, TheLastTwoArgumentsAreArchiveAndMember) {
  EXPECT_FALSE(RequestFromArgs({}).has_value());
  EXPECT_FALSE(RequestFromArgs({"A.ZIP"}).has_value());
  // Position alone decides: of six arguments the last two are taken, and neither the options nor
  // "--" are interpreted.
  auto r = RequestFromArgs({"-o", "-ed", "-3", "--", "A.ZIP", "FILE_ID.DIZ"});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ("A.ZIP", r->archive);
  EXPECT_EQ("FILE_ID.DIZ", r->member);
}

}  // namespace
}  // namespace diz::unarc
