/*
 * Checks each stored fixture file against the bytes its writer makes now, then reads it back and
 * expects its description. The suites that use this test supply the fixtures as parameters.
 */
#include "readers/testing/written_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "readers/testing/results.h"

namespace diz::readers::testing {
namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_P(WrittenFixtureTest, HoldsWhatItsWriterMakes) {
  const WrittenFixture& fixture = GetParam();
  const std::string bytes = fixture.write();
  const std::string path = DIZ_READERS_TESTDATA "/" + fixture.file;
  // Setting the variable, even to nothing, rewrites the file before the comparison below, which
  // then finds the new bytes.
  if (std::getenv("DIZ_WRITE_FIXTURES") != nullptr) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before FileBytes reads them.
    std::ofstream(path, std::ios::binary) << bytes;
    const std::string corpus = DIZ_READERS_TESTDATA "/../../fuzz/corpus/" + fixture.corpus + "/";
    if (fixture.seeds) {
      for (const auto& [name, seed] : fixture.seeds(bytes)) std::ofstream(corpus + name, std::ios::binary) << seed;
    }
  }
  const std::string stored = FileBytes(path);
  // An EXPECT, so a file that differs is still read below and shows whether it works at all.
  EXPECT_EQ(stored, bytes);
  const std::string dictionary = fixture.dictionary ? fixture.dictionary() : "";
  MemorySource source(stored);
  const Result r = fixture.read(source, {[](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
                                           for (std::size_t i = 0; i < entries.size(); ++i) {
                                             if (entries[i].name == "FILE_ID.DIZ") return i;
                                           }
                                           return std::nullopt;
                                         },
                                         1 << 20, dictionary});
  ASSERT_EQ(Described(r), "ok");
  EXPECT_EQ(r.data, fixture.description);
}

}  // namespace diz::readers::testing
