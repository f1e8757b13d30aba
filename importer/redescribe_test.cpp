/*
 * Checks which lines of a listing FindFallbackEntries reports. Each text goes through a temporary
 * file and TextFile, so line ends, the byte-order mark and the end mark are treated as in a real
 * reading.
 */
#include "importer/redescribe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/io_status.h"
#include "tests/support/support.h"

namespace diz {
namespace {

// The fallback entries of a listing: their line numbers, counted as the
// rewrite counts them (every line the text reader gives, long ones too).
std::vector<std::uint64_t> FallbackLines(const std::string& listing, const std::string& fallback) {
  testing::TempDir dir;
  testing::WriteFile(dir / "FILES.BBS", listing);
  TextFile file;
  EXPECT_TRUE(file.OpenRead(dir / "FILES.BBS"));
  std::vector<std::uint64_t> lines;
  for (const FallbackEntry& entry : FindFallbackEntries(file, fallback)) lines.push_back(entry.line);
  file.Close();
  // Reading to the end and closing must leave no error behind.
  EXPECT_EQ(IoStatus, 0);
  return lines;
}

TEST(Redescribe, FallbackEntriesWithoutContinuationLines) {
  const std::string soon = "A.ZIP        Soon\r\n";
  struct Case {
    const char* what;
    std::string listing;
    std::vector<std::uint64_t> lines;
  } cases[] = {
      {"one", soon, {0}},
      {"without line end", "-- head\r\nA.ZIP        Soon", {1}},
      {"a continuation line", soon + "   more\r\n" + soon, {2}},
      {"a continuation line without line end", soon + "   more", {}},
      {"an empty line after it", soon + "\r\n" + soon, {0, 2}},
      {"a tab line after it", soon + "\tx\r\n", {0}},
      {"one after the other", soon + soon + soon, {0, 1, 2}},
      {"counted after a long line", std::string(5000, 'x') + "\r\n" + soon, {1}},
      {"bare line feeds and a lone CR", "-- a\n-- b\r" + soon, {2}},
      {"a byte-order mark", "\xEF\xBB\xBF" + soon, {0}},
      {"behind the end mark", "-- a\r\n\x1A" + soon, {}},
      {"a line longer than a reading", std::string(250, 'L') + "     Soon\r\n", {0}},
      {"no entry line", "a.zip        Soon\r\n -- Soon\r\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FallbackLines(c.listing, "Soon"), c.lines) << c.what;
}

}  // namespace
}  // namespace diz
