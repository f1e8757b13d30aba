/*
 * Checks the detection of archive kinds at two levels. The first test builds byte images in
 * memory, passes them through ProbeOf to KindFromProbe and compares the kind. The second writes
 * real files to a temporary directory and calls DetectArchiveKind, which also has to find, open
 * and read them. Several rows carry two marks at once, so they fix the order in which marks are
 * tried as well as their offsets.
 */
#include "extract/archive_kind.h"

#include <gtest/gtest.h>

#include "dos/io_status.h"
#include "tests/support/support.h"

namespace diz {
namespace {

// A file of size bytes (zeros) with marks written at offsets.
std::string FileWith(std::size_t size, std::initializer_list<std::pair<std::size_t, std::string>> marks) {
  // Marks must fit inside size: replace would lengthen the string for a mark running past the end,
  // and throws for an offset beyond it. That is why the cut-short row gives "AC" at 275 for a file
  // of 277 bytes.
  std::string file(size, '\0');
  for (const auto& [offset, bytes] : marks) file.replace(offset, bytes.size(), bytes);
  return file;
}

std::string Tail(std::size_t size, const std::string& last_two, std::initializer_list<std::pair<std::size_t, std::string>> marks = {}) {
  std::string file = FileWith(size, marks);
  // The ending goes in after the marks, so it wins where they overlap. size must be at least 2, or
  // size - 2 wraps around; with 50 the two bytes land at 48 and 49.
  file.replace(size - 2, 2, last_two);
  return file;
}

struct KindCase {
  const char* what;
  std::string file;
  ArchiveKind kind;
};

TEST(KindFromProbe, TheMarksInTheirOrder) {
  using namespace std::string_literals;
  // A std::string made from a plain literal stops at the first zero byte, so the zero that closes
  // the JAR mark is added to an s literal. The mark fills bytes 14 to 19, so the 19-byte file
  // lacks just that zero.
  const KindCase cases[] = {
      {"empty file", "", kNotArchive},
      {"one byte", "P", kNotArchive},
      {"three bytes PK 03", "PK\x03", kZip},
      {"JAR mark", FileWith(300, {{14, "\x1A" "Jar\x1B"s + '\0'}}), kJar},
      {"JAR mark, 19 bytes: byte 19 counts as 0", FileWith(19, {{14, "\x1A" "Jar\x1B"}}), kJar},
      {"JAR mark wins over PK", FileWith(300, {{0, "PK"}, {14, "\x1A" "Jar\x1B"s + '\0'}}), kJar},
      {"JAR mark needs its zero", FileWith(300, {{14, "\x1A" "Jar\x1B\x01"}}), kNotArchive},
      {"ACE at 9", FileWith(100, {{7, "**ACE**"}}), kAce},
      {"ACE at 9 wins over PK", FileWith(100, {{0, "PK"}, {9, "ACE"}}), kAce},
      {"NUL at 214", FileWith(300, {{214, "NUL"}}), kAce},
      {"ACE at 275", FileWith(278, {{275, "ACE"}}), kAce},
      {"ACE at 275 cut short", FileWith(277, {{275, "AC"}}), kNotArchive},
      {"WC at the end", Tail(50, "WC"), kDwc},
      {"WC at the end wins over PK", Tail(50, "WC", {{0, "PK"}}), kDwc},
      {"WC in the first bytes of a short file is also its end", "WC", kDwc},
      {"ZO", FileWith(40, {{0, "ZOO 2.10 Archive."}}), kZoo},
      {"PK", FileWith(40, {{0, "PK\x03\x04"}}), kZip},
      {"ZIP self-extractor mark at 48", FileWith(60, {{48, "\xA3\x02\xBA\x89"}}), kZip},
      {"ZIP at 146", FileWith(160, {{146, "ZIP"}}), kZip},
      {"1A 08", FileWith(40, {{0, "\x1A\x08"}}), kArc},
      {"1A 09", FileWith(40, {{0, "\x1A\x09"}}), kPak},
      {"1A 0A", FileWith(40, {{0, "\x1A\x0A"}}), kPak},
      {"1A 0B", FileWith(40, {{0, "\x1A\x0B"}}), kPak},
      {"1A 02", FileWith(40, {{0, "\x1A\x02"}}), kNotArchive},
      {"1A 0C goes on to later tests", FileWith(40, {{0, "\x1A\x0C"}, {28, "RSFX"}}), kRar},
      {"rjJ at 32", FileWith(40, {{32, "rjJ"}}), kPak},
      {"-l at 2", FileWith(40, {{2, "-lh5-"}}), kLha},
      {"LHa at 36", FileWith(40, {{36, "LHa"}}), kLha},
      {"LHa at 6", FileWith(40, {{6, "LHa"}}), kLha},
      {"60 EA", FileWith(40, {{0, "\x60\xEA"}}), kArj},
      {"RJSX at 28", FileWith(40, {{28, "RJSX"}}), kArj},
      {"HL", FileWith(40, {{0, "HLSQZ"}}), kSqz},
      {"Rar!", FileWith(40, {{0, "Rar!\x1A\x07"}}), kRar},
      {"RSFX at 28", FileWith(40, {{28, "RSFX"}}), kRar},
      {"UC2 Ctrl-Z", FileWith(40, {{0, "UC2\x1A"}}), kUc2},
      {"UC2 without Ctrl-Z", FileWith(40, {{0, "UC2x"}}), kNotArchive},
      {"ZIP beats ARC order: PK wins over later LHA mark", FileWith(40, {{0, "PK"}, {2, "-l"}}), kZip},
      {"ARC beats LHA", FileWith(40, {{0, "\x1A\x08-l"}}), kArc},
      {"text", "Just some text\r\n", kNotArchive},
  };
  for (const KindCase& c : cases) EXPECT_EQ(KindFromProbe(ProbeOf(c.file)), c.kind) << c.what;
}

TEST(DetectArchiveKind, ReadsTheFileReadOnlyAndLeavesIoStatusClear) {
  testing::TempDir dir;
  // The file starts as a ZIP and ends with "WC" at bytes 404 and 405 of 406. Mode 0444 makes an
  // open for writing fail for an ordinary user.
  testing::WriteFile(dir / "RO.ZIP", std::string("PK\x03\x04") + std::string(400, 'x') + "WC", 0444);
  testing::WriteFile(dir / "lower.arj", std::string("\x60\xEA") + std::string(10, 'x'));
  testing::WriteFile(dir / "SHORT.ZIP", "P");
  // Cleared first, so that the last check speaks for the calls below, among them those for a
  // missing file and a directory.
  IoStatus = 0;
  EXPECT_EQ(DetectArchiveKind(dir / "RO.ZIP"), kDwc);  // the end mark: read from the far end
  EXPECT_EQ(DetectArchiveKind(dir / "LOWER.ARJ"), kArj);  // the DOS name finds the host file
  EXPECT_EQ(DetectArchiveKind(dir / "SHORT.ZIP"), kNotArchive);
  EXPECT_EQ(DetectArchiveKind(dir / "MISSING.ZIP"), kNotArchive);
  EXPECT_EQ(DetectArchiveKind(dir.path()), kNotArchive);  // a directory
  EXPECT_EQ(IoStatus, 0);
}

}  // namespace
}  // namespace diz
