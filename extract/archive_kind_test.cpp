/*
 * Checks how a file's kind is decided from its bytes, first on files built in memory and then on
 * real files in a temporary directory. FileWith, Tail and TarHeader build the contents, ProbeOf
 * cuts them down to the probe bytes, and KindFromProbe's answer is compared with the kind in a
 * KindCase row. Many rows carry two marks at once, so the order of the tests is pinned as well as
 * the marks themselves. The last test goes through DetectArchiveKind, which adds opening, reading
 * at offsets and the state of IoStatus.
 */
#include "extract/archive_kind.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "dos/io_status.h"
#include "tests/support/support.h"

namespace diz {
namespace {

// A file of size bytes (zeros) with marks written at offsets.
std::string FileWith(std::size_t size, std::initializer_list<std::pair<std::size_t, std::string>> marks) {
  std::string file(size, '\0');
  // Marks are written in list order, so a later one overwrites an earlier one where they overlap.
  // A mark must fit inside size: replace would lengthen the string for one that runs over the end,
  // and throws for an offset beyond it.
  for (const auto& [offset, bytes] : marks) file.replace(offset, bytes.size(), bytes);
  return file;
}

// Puts last_two over the final two bytes after the other marks, so they win any overlap. With size
// 50 they land at 48 and 49; size must be at least 2, or size - 2 wraps round and replace throws.
std::string Tail(std::size_t size, const std::string& last_two, std::initializer_list<std::pair<std::size_t, std::string>> marks = {}) {
  std::string file = FileWith(size, marks);
  file.replace(size - 2, 2, last_two);
  return file;
}

struct KindCase {
  const char* what;
  // A row given as a plain literal ends at its first NUL, so contents with zeros inside need the s
  // suffix, an explicit length or an appended '\0'.
  std::string file;
  ArchiveKind kind;
};

TEST(KindFromProbe, TheMarksInTheirOrder) {
  using namespace std::string_literals;
  // Sizes are chosen at the edges of the marks. The JAR mark covers bytes 14 to 19, so a 19-byte
  // file lacks only the final zero, which the probe supplies; ACE at 275 ends exactly at byte 277,
  // the last of a 278-byte file.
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

// A tar header block for name: ustar or old v7, its checksum as tar
// writes it (six octal digits, NUL, blank), summed as unsigned or signed
// bytes.
std::string TarHeader(const std::string& name, bool ustar = true, bool signed_sum = false) {
  std::string h(512, '\0');
  h.replace(0, name.size(), name);
  // The explicit length keeps the NUL that ends the field; each replacement is as long as what it
  // replaces, so the block stays 512 bytes and later offsets hold.
  h.replace(100, 8, std::string("0000644\0", 8));
  h.replace(124, 12, std::string("00000000012\0", 12));
  h.replace(136, 12, std::string("14712345670\0", 12));
  h[156] = '0';
  // The literal is split because "\000" would be read as a single octal escape instead of a NUL
  // and two digits.
  if (ustar) h.replace(257, 8, std::string("ustar\0" "00", 8));
  // The checksum is defined with its own field counted as eight blanks, so they must be in place
  // before the summing.
  h.replace(148, 8, "        ");
  int sum = 0;
  // The two sums differ only for bytes from 0x80 up: \xE4 adds 228 unsigned but -28 signed, 256
  // apart.
  for (char c : h) sum += signed_sum ? static_cast<signed char>(c) : static_cast<unsigned char>(c);
  char field[16];
  // Six octal digits are enough: 512 bytes of 255 sum to 130560, which is 377000 in octal.
  std::snprintf(field, sizeof field, "%06o", sum);
  h.replace(148, 8, std::string(field, 6) + '\0' + ' ');
  return h;
}

TEST(KindFromProbe, TodaysKindsWhereTheDosTableGivesNothing) {
  using namespace std::string_literals;
  const std::string seven_z = "7z\xBC\xAF\x27\x1C"s;
  std::string bad_sum = TarHeader("FILE_ID.DIZ");
  // Turning F into G raises the real sum by one while the stored digits stay the same.
  bad_sum[0] = 'G';
  std::string digits_then_text = TarHeader("FILE_ID.DIZ");
  // Byte 155 is the last of the checksum field, which is summed as blanks, so the sum still agrees
  // and only the text after the digits can cause the refusal.
  digits_then_text[155] = 'x';
  // The ISO mark fills 32769 to 32773, so 32774 bytes is the smallest file that holds it whole.
  // The header cut to 300 bytes loses only zeros, which the probe puts back, so its sum is
  // unchanged.
  const KindCase cases[] = {
      {"7z", seven_z + std::string(26, '\0'), kSevenZ},
      {"7z cut in its signature", seven_z.substr(0, 5), kNotArchive},
      {"CAB", FileWith(60, {{0, "MSCF"}}), kSevenZ},
      {"ISO 9660", FileWith(40000, {{32769, "CD001"}}), kSevenZ},
      {"ISO mark one byte early", FileWith(40000, {{32768, "CD001"}}), kNotArchive},
      {"ISO mark cut by the end", FileWith(32773, {{32769, "CD00"}}), kNotArchive},
      {"the whole ISO mark and nothing after it", FileWith(32774, {{32769, "CD001"}}), kSevenZ},
      {"a DOS mark wins over the ISO mark", FileWith(40000, {{0, "PK"}, {32769, "CD001"}}), kZip},
      {"DWC's end mark wins over 7z", Tail(64, "WC", {{0, seven_z}}), kDwc},
      {"ustar header", TarHeader("FILE_ID.DIZ") + std::string(1024, '\0'), kTar},
      {"old v7 header", TarHeader("game/readme.txt", false), kTar},
      {"checksum summed as signed bytes", TarHeader("\xE4\xF6.txt", false, true), kTar},
      {"checksum summed as unsigned bytes", TarHeader("\xE4\xF6.txt", false, false), kTar},
      {"a header cut short still checks when what is missing was zeros", TarHeader("A").substr(0, 300), kTar},
      {"a byte changed", bad_sum, kNotArchive},
      {"text after the checksum's digits", digits_then_text, kNotArchive},
      {"a block of zeros", std::string(10240, '\0'), kNotArchive},
      {"a tar whose first name begins PK keeps ZIP's kind", TarHeader("PKGINFO"), kZip},
      {"a tar whose first name begins ZO keeps ZOO's kind", TarHeader("ZONE/"), kZoo},
      {"a tar whose first name has -l at its third byte keeps LHA's kind", TarHeader("ab-list"), kLha},
      {"a tar whose first name begins HL keeps SQZ's kind", TarHeader("HLP.TXT"), kSqz},
      {"gzip", "\x1F\x8B\x08\x00"s + std::string(20, 'x'), kTar},
      {"bzip2", "BZh91AY&SY" + std::string(20, 'x'), kTar},
      {"bzip2 needs its block-size digit", "BZh0" + std::string(20, 'x'), kNotArchive},
      {"xz", "\xFD" "7zXZ\0"s + std::string(20, 'x'), kTar},
      {"xz needs its zero", "\xFD" "7zXZ\1"s + std::string(20, 'x'), kNotArchive},
      {"zstd", "\x28\xB5\x2F\xFD"s + std::string(20, 'x'), kTar},
      {"half a gzip magic", "\x1F", kNotArchive},
  };
  // ArchiveKind is an 8-bit type that gtest would print as a character; int makes a failure show
  // the kind's number.
  for (const KindCase& c : cases) EXPECT_EQ(int(KindFromProbe(ProbeOf(c.file))), int(c.kind)) << c.what;
}

TEST(DetectArchiveKind, ReadsTheFileReadOnlyAndLeavesIoStatusClear) {
  testing::TempDir dir;
  // PK at the front and WC at the end make the result depend on the tail being read: without it
  // the answer would be kZip.
  testing::WriteFile(dir / "RO.ZIP", std::string("PK\x03\x04") + std::string(400, 'x') + "WC", 0444);
  testing::WriteFile(dir / "lower.arj", std::string("\x60\xEA") + std::string(10, 'x'));
  testing::WriteFile(dir / "SHORT.ZIP", "P");
  std::string iso(40000, '\0');
  iso.replace(32769, 5, "CD001");
  testing::WriteFile(dir / "DISC.ISO", iso);
  // Cleared first, so that a code left by earlier work cannot fail the check at the end.
  IoStatus = 0;
  EXPECT_EQ(DetectArchiveKind(dir / "RO.ZIP"), kDwc);  // the end mark: read from the far end
  EXPECT_EQ(DetectArchiveKind(dir / "LOWER.ARJ"), kArj);  // the DOS name finds the host file
  EXPECT_EQ(DetectArchiveKind(dir / "SHORT.ZIP"), kNotArchive);
  EXPECT_EQ(DetectArchiveKind(dir / "DISC.ISO"), kSevenZ);  // the mark far from both ends
  EXPECT_EQ(DetectArchiveKind(dir / "MISSING.ZIP"), kNotArchive);
  EXPECT_EQ(DetectArchiveKind(dir.path()), kNotArchive);  // a directory
  // Only the state after the last call is seen here.
  EXPECT_EQ(IoStatus, 0);
}

}  // namespace
}  // namespace diz
