/*
 * Checks how the importer turns its program path and its area parameter into prefixes for file
 * names.
 */
#include "importer/kesto.h"

#include <gtest/gtest.h>

#include <string>

namespace diz {
namespace {

TEST(Importer, HomeDirIsTheProgramsDirectory) {
  EXPECT_EQ(HomeDirOf("/usr/local/bin/kesto"), "/usr/local/bin/");
  EXPECT_EQ(HomeDirOf("/kesto"), "/");
  EXPECT_EQ(HomeDirOf("/opt/My Tools/kesto.bin"), "/opt/My Tools/");
  EXPECT_EQ(HomeDirOf(""), "./");
}

TEST(Importer, AreaPathKeepsTheParameterAsTyped) {
  // The limit of 255 characters includes the separator: 254 letters still fit, while 255 give an
  // empty path instead of a cut one, which RunPasses reports as not found.
  struct Case {
    std::string parameter, area;
  } cases[] = {
      {"/srv/bbs/area1", "/srv/bbs/area1/"},
      {"/srv/bbs/Area1/", "/srv/bbs/Area1/"},
      {"my area", "my area/"},
      {"", ""},
      {std::string(254, 'a'), std::string(254, 'a') + "/"},
      {std::string(254, 'a') + "/", std::string(254, 'a') + "/"},
      {std::string(255, 'a'), ""},  // no room for the separator
      {std::string(300, 'a') + "/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AreaPathOf(c.parameter), c.area) << c.parameter;
}

}  // namespace
}  // namespace diz
