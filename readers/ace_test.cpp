#include "readers/ace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace diz::readers {
namespace {

std::string Sample(const std::string& name) {
  std::ifstream in(std::string(DIZ_FORMAT_SAMPLES) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Chooser First() {
  return [](const std::vector<Entry>& e) -> std::optional<std::size_t> {
    if (e.empty()) return std::nullopt;
    return 0;
  };
}

TEST(AceSample, Quick) {
  for (const char* n : {"unarc-rs__ace_license1.ace", "unarc-rs__ace_license2.ace"}) {
    std::string bytes = Sample(n);
    ASSERT_FALSE(bytes.empty());
    MemorySource source(bytes);
    Result r = ReadAce(source, First(), 1 << 20);
    EXPECT_EQ(r.status, Status::kOk) << n << ": " << r.reason;
    EXPECT_EQ(r.data.size(), 11357u);
    std::cout << r.data.substr(0, 200) << "\n";
  }
}

}  // namespace
}  // namespace diz::readers
