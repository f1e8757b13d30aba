// kesto end to end: write errors, full disks and listings that are no text.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/small_disk.h"
#include "tests/support/testing_area.h"

namespace diz::testing {
namespace {

const std::string kStart = Banner() + Prefixed("Importing");
bool IsRuntimeError101(std::string_view text) { return IsRuntimeErrorLine(text, 101); }

// An interpreter for COMSPEC that runs a shell script instead of the
// command line it is given.
std::vector<std::string> FakeInterpreter(KestoInstall& kesto, const std::string& script) {
  const std::string path = kesto.Root() + "/interpreter.sh";
  WriteFile(path, "#!/bin/sh\n" + script + "\n", 0755);
  return {"COMSPEC=" + path};
}

// Every line ended with CR LF, as the clean-up's copy writes it.
std::string DosLines(std::string_view text) {
  std::string out;
  bool open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
      open = false;
    } else {
      out += text[i];
      open = true;
    }
  }
  return open ? out + "\r\n" : out;
}

TEST(KestoErrors, AListingOnAFullDiskIsNeverLeftShorter) {
  KestoInstall kesto;
  SmallDisk disk(kesto.Area());
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs (needs root): no full disk to test on";
  kesto.Config("CLEANUP\r\nEXCLUDE FILES.BBS\r\nEXCLUDE FILLER\r\n");
  std::string before;
  for (int i = 0; i < 40; ++i) before += "- line " + std::to_string(i) + " of the listing, never an entry\r\n";
  before += "\x1A";  // the append cuts it; a failure puts it back
  kesto.Listing(before);
  kesto.Put("A.ZIP", "PK\x03\x04");
  disk.Fill(0);
  // A description of 50 long lines: more than the listing's last block holds.
  RunOptions options;
  options.set_env = FakeInterpreter(
      kesto, "i=1; while [ $i -le 50 ]; do printf '%079d\\r\\n' $i; i=$((i+1)); done >FILE_ID.DIZ");

  RunResult r = kesto.Run({kesto.Area()}, options);
  EXPECT_EQ(r.exit_code, 101);
  const std::string head = kStart + Prefixed("New: A.ZIP");
  ASSERT_TRUE(r.out.starts_with(head)) << r.out;
  EXPECT_TRUE(IsRuntimeError101(r.out.substr(head.size()))) << r.out;
  EXPECT_EQ(kesto.Listing(), before);

  // The clean-up's copy cannot be written either; the listing stays.
  kesto.Config("CLEANUP\r\nEXCLUDE FILES.BBS\r\nEXCLUDE FILLER\r\nEXCLUDE A.ZIP\r\n");
  r = kesto.Run();
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_EQ(kesto.Listing(), before);
}

// Pseudo-random bytes without Ctrl-Z, whose lines never begin with a
// character the clean-up would take for an entry.
std::string Garbage(std::size_t size) {
  std::string bytes;
  std::uint32_t state = 12345;
  bool line_start = true;
  while (bytes.size() < size) {
    state = state * 1103515245u + 12345u;
    char c = static_cast<char>(state >> 16);
    if (c == '\x1A') continue;
    const unsigned char u = static_cast<unsigned char>(c);
    const bool entry_start = (u >= 0x21 && u <= 0x27) || u == ',' || u == '.' || (u >= 0x30 && u <= 0x3E) ||
                             (u >= 0x40 && u <= 0x5A);
    if (line_start && entry_start) c = 'z';
    bytes += c;
    line_start = c == '\r' || c == '\n';
  }
  return bytes;
}

TEST(KestoErrors, ListingsThatAreNoTextLoseNoLine) {
  struct Case {
    const char* what;
    std::string listing;
  } cases[] = {
      {"binary garbage", Garbage(20000)},
      {"lines of 100,000 characters",
       "-" + std::string(100000, 'x') + "\r\nB.ZIP        after a long line\r\nc" + std::string(100000, 'y')},
      {"NUL bytes", std::string("\0\0\0\r\n\0B.ZIP\r\nB.ZIP        \0 nul\r\n\0", 31)},
      {"no line ends at all", "zz " + std::string(50000, 'q')},
      {"bare carriage returns", "one\rB.ZIP        two\rthree"},
  };
  for (const Case& c : cases) {
    KestoInstall kesto;
    kesto.Config("EXCLUDE FILES.BBS\r\nMISSINGTXT None\r\n");
    kesto.Listing(c.listing);
    kesto.Put("A.ZIP");
    kesto.Put("B.ZIP");
    RunResult r = kesto.Run();
    EXPECT_EQ(r.exit_code, 0) << c.what;
    const bool names_b = c.listing.find("B.ZIP        ") != std::string::npos;
    EXPECT_EQ(r.out, kStart + Prefixed("New: A.ZIP") + Progress(1) + (names_b ? "" : Prefixed("New: B.ZIP")) +
                         Progress(2) + "\r\n" + Prefixed("Done"))
        << c.what;
    const bool ends_in_line_end = c.listing.ends_with("\r") || c.listing.ends_with("\n");
    const std::string imported = c.listing + (ends_in_line_end ? "" : "\r\n") + "A.ZIP        None\r\n" +
                                 (names_b ? "" : "B.ZIP        None\r\n");
    EXPECT_EQ(kesto.Listing(), imported) << c.what;

    // Both files are there, so the clean-up removes nothing and keeps
    // every line whole.
    kesto.Config("EXCLUDE FILES.BBS\r\nCLEANUP\r\n");
    r = kesto.Run();
    EXPECT_EQ(r.exit_code, 0) << c.what;
    EXPECT_EQ(kesto.Listing(), DosLines(imported)) << c.what;
  }
}

TEST(KestoErrors, AConfigurationOfGarbage) {
  KestoInstall kesto;
  kesto.Config(Garbage(5000) + "\r\nEXCLUDE FILES.BBS\r\n" + std::string(300, 'K'));
  kesto.Put("A.ZIP");
  RunResult r = kesto.Run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.out.starts_with(kStart + Prefixed("Creating new FILES.BBS") + Prefixed("New: A.ZIP"))) << r.out;
  EXPECT_TRUE(r.out.ends_with(Prefixed("Done")));
}

}  // namespace
}  // namespace diz::testing
