/*
 * Runs text reading, writing and appending against real files in a temporary directory, and
 * compares the bytes left on disk or the lines read back. The fixture clears IoStatus and swaps
 * the program stop for a thrown Stopped, so a test can catch a failed write or close and go on.
 * Failed opens do not throw: they return false and are checked through TakeIoStatus, which also
 * clears the code for the next step. Disk-full and close errors come from hosts installed over the
 * real one, which wrap the files they open.
 */
#include "dos/text_file.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "dos/io_status.h"
#include "host/host.h"
#include "tests/support/passthrough_host.h"
#include "tests/support/support.h"

namespace diz {
namespace {

// Thrown from the runtime-error handler, which must not return. The throw unwinds out of
// RuntimeErrorStop before it prints or exits, and carries the code to the test.
struct Stopped : std::runtime_error {
  int code;
  explicit Stopped(int c) : std::runtime_error("runtime error"), code(c) {}
};

class TextFileTest : public ::testing::Test {
 protected:
  // IoStatus is global and a success never clears it, so a code left by an earlier test would turn
  // reads and writes here into no-ops.
  void SetUp() override {
    IoStatus = 0;
    SetRuntimeErrorHandler([](int code, ErrorSite) { throw Stopped(code); });
  }
  // The null handler becomes an empty std::function, which RuntimeErrorStop skips. The host is
  // uninstalled here for tests that install one and do not remove it themselves.
  void TearDown() override {
    SetRuntimeErrorHandler(nullptr);
    testing::PassThroughHost::Uninstall();
    IoStatus = 0;
  }
  std::string Path(const char* name) { return dir_ / name; }
  testing::TempDir dir_;
};

// The large buffer keeps a short line in memory until Close, so the file must be closed before it
// is read back.
std::string AppendLine(const std::string& path, const std::string& line) {
  TextFile file;
  EXPECT_TRUE(file.Append(path, kListingBuffer));
  file.WriteLine(line);
  file.Close();
  return testing::ReadFile(path);
}

TEST_F(TextFileTest, AppendCutsCtrlZAndStartsOnALineOfItsOwn) {
  // The window cases turn on the one byte read before the last 128. "X.ZIP  desc" is 11 bytes, so
  // with the mark and 127 bytes of junk the file has 139: the window starts at 11 and the read at
  // 10, where the 'c' shows that a CR LF is needed. With a line end before the mark, that extra
  // byte is the LF and none is added.
  struct Case {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"empty file", "", "NEW\r\n"},
      {"ends in CR LF", "A\r\n", "A\r\nNEW\r\n"},
      {"ends in a bare LF", "A\n", "A\nNEW\r\n"},
      {"no line end", "A\r\nB", "A\r\nB\r\nNEW\r\n"},
      {"Ctrl-Z mark", "A\r\n\x1A", "A\r\nNEW\r\n"},
      {"Ctrl-Z and junk behind it", "A\r\nB\x1Ajunk\x1A", "A\r\nB\r\nNEW\r\n"},
      {"Ctrl-Z before the last 128 bytes stays",
       "\x1A" + std::string(200, 'x') + "\r\n", "\x1A" + std::string(200, 'x') + "\r\nNEW\r\n"},
      {"Ctrl-Z first of the last 128 bytes, after a line without end",
       "X.ZIP  desc\x1A" + std::string(127, 'j'), "X.ZIP  desc\r\nNEW\r\n"},
      {"Ctrl-Z first of the last 128 bytes, after a line end",
       "X.ZIP  desc\r\n\x1A" + std::string(127, 'j'), "X.ZIP  desc\r\nNEW\r\n"},
  };
  for (const Case& c : cases) {
    testing::WriteFile(Path("FILES.BBS"), c.before);
    EXPECT_EQ(AppendLine(Path("FILES.BBS"), "NEW"), c.after) << c.what;
  }
}

TEST_F(TextFileTest, OpensReportDosCodes) {
  TextFile file;
  EXPECT_FALSE(file.Append(Path("MISSING.BBS")));
  EXPECT_EQ(TakeIoStatus(), 2);
  EXPECT_FALSE(file.OpenRead(Path("NO/SUCH.BBS")));
  EXPECT_EQ(TakeIoStatus(), 3);
  EXPECT_FALSE(file.OpenRead(dir_.path()));  // a directory is no file
  EXPECT_EQ(TakeIoStatus(), 5);

  // No write permission for anybody counts as read-only, also for root.
  testing::WriteFile(Path("RO.BBS"), "A\r\n", 0444);
  EXPECT_FALSE(file.Append(Path("RO.BBS")));
  EXPECT_EQ(TakeIoStatus(), 5);
  EXPECT_FALSE(file.Create(Path("RO.BBS")));
  EXPECT_EQ(TakeIoStatus(), 5);
  EXPECT_EQ(TheFileSystem().Delete(Path("RO.BBS")), 5);
  // The refused Create must not have emptied the file, nor the refused Delete removed it.
  EXPECT_EQ(testing::ReadFile(Path("RO.BBS")), "A\r\n");
}

TEST_F(TextFileTest, WhileIoStatusHoldsACodeNothingHappens) {
  testing::WriteFile(Path("A.TXT"), "line\r\n");
  TextFile file;
  ASSERT_TRUE(file.OpenRead(Path("A.TXT")));
  // Set by hand to stand for an earlier failed open. AtEnd and ReadLine then return before they
  // touch the buffer, so the same line can still be read once the code is cleared.
  IoStatus = 2;
  EXPECT_TRUE(file.AtEnd());
  EXPECT_EQ(file.ReadLine(), "");
  IoStatus = 0;
  EXPECT_EQ(file.ReadLine(), "line");
  EXPECT_TRUE(file.AtEnd());
  EXPECT_EQ(file.ReadLine(), "");  // at the end: empty, no error
}

TEST_F(TextFileTest, NamesFindTheHostFileWhateverItsCase) {
  testing::WriteFile(Path("files.bbs"), "old\r\n");
  TextFile file;
  ASSERT_TRUE(file.Create(Path("FILES.BBS")));
  file.WriteLine("new");
  file.Close();
  // A single entry under the old spelling shows that Create reused the existing file instead of
  // making a second one beside it.
  EXPECT_EQ(testing::ListDir(dir_.path()), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(testing::ReadFile(Path("files.bbs")), "new\r\n");
  ASSERT_TRUE(file.Create(Path("GLEANO.TXT")));  // a new file takes the name given
  file.Close();
  EXPECT_TRUE(testing::Exists(Path("GLEANO.TXT")));
}

TEST_F(TextFileTest, LongLinesAcrossBothBufferSizes) {
  for (std::size_t buffer : {kTextBuffer, kListingBuffer}) {
    // Lengths around the buffer size move the line end across its edge. With a buffer of 128, k =
    // 126 fits with its CR LF, k = 127 leaves the LF to the next fill, and k = 128 leaves both.
    // Lengths 254 to 256 straddle the maximum of 255: at 256 one 'x' is dropped and the next read
    // must still give "next". The lone CR at the end makes ReadLine look for an LF where the file
    // has no more bytes.
    for (std::size_t k : {buffer - 2, buffer - 1, buffer, buffer + 1, std::size_t{254}, std::size_t{255},
                          std::size_t{256}}) {
      testing::WriteFile(Path("L.TXT"), std::string(k, 'x') + "\r\nnext\r");
      TextFile file;
      ASSERT_TRUE(file.OpenRead(Path("L.TXT"), buffer));
      EXPECT_EQ(file.ReadLine(255), std::string(std::min<std::size_t>(k, 255), 'x')) << buffer << ' ' << k;
      EXPECT_EQ(file.ReadLine(255), "next");
      EXPECT_TRUE(file.AtEnd());
      file.Close();
    }
  }
}

// A line read in pieces gives every byte of it once, whatever the piece
// size and where the pieces meet the buffer.
TEST_F(TextFileTest, PiecesOfALineGiveItWhole) {
  for (std::size_t buffer : {kTextBuffer, kListingBuffer}) {
    for (std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{254}, std::size_t{255}, std::size_t{256},
                          buffer - 1, buffer, buffer + 1, 3 * buffer + 7}) {
      for (const char* end : {"\r\n", "\n", "\r", "\x1A", ""}) {
        std::string line;
        for (std::size_t i = 0; i < k; ++i) line.push_back(static_cast<char>('a' + i % 26));
        const bool more = *end != '\x1A' && *end != '\0';  // a line follows
        testing::WriteFile(Path("P.TXT"), line + end + (more ? "next\r\n" : *end ? "hidden\r\n" : ""));
        for (std::size_t piece_size : {std::size_t{1}, std::size_t{255}, kListingBuffer}) {
          TextFile file;
          ASSERT_TRUE(file.OpenRead(Path("P.TXT"), buffer));
          std::string got, piece;
          bool ended = false;
          std::size_t calls = 0;
          // The bound stops the loop should the end never be reported. One call beyond k can be
          // needed: with k = 128, a buffer of 128 and pieces of 1, the 128th call takes the last
          // byte at the buffer's edge and returns false, and the 129th returns true with an empty
          // piece.
          while (!ended && calls++ <= k + 1) {
            ended = file.ReadLinePiece(&piece, piece_size);
            EXPECT_LE(piece.size(), piece_size);
            got += piece;
          }
          EXPECT_EQ(got, line) << buffer << ' ' << k << ' ' << piece_size;
          // "next" shows that the line end was taken whole, with no LF left to pass for an empty
          // line. After a Ctrl-Z the result is empty, because the mark is never passed and
          // "hidden" stays out of reach.
          EXPECT_EQ(file.ReadLine(), more ? "next" : "") << buffer << ' ' << k << ' ' << piece_size;
          EXPECT_TRUE(file.AtEnd());
          file.Close();
        }
      }
    }
  }
}

TEST_F(TextFileTest, AByteOrderMarkAtTheStartIsSkipped) {
  // Some literals are split after the mark because a hex escape takes in all hex digits that
  // follow: the E of EXCLUDE or a plain B would otherwise become part of it. The file holding
  // nothing but the mark makes Fill call itself once more to find the physical end.
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"\xEF\xBB\xBF" "EXCLUDE FILES.BBS\r\n", {"EXCLUDE FILES.BBS"}},
      {"\xEF\xBB\xBF", {}},
      {"\xEF\xBB\xBF\r\nA", {"", "A"}},
      {"\xEF\xBB\xBF\xEF\xBB\xBFX", {"\xEF\xBB\xBFX"}},  // only the first
      {"A\r\n\xEF\xBB\xBF" "B", {"A", "\xEF\xBB\xBF" "B"}},   // only at the start
      {"\xEF\xBB" "X", {"\xEF\xBB" "X"}},
  };
  for (std::size_t buffer : {kTextBuffer, kListingBuffer}) {
    for (const Case& c : cases) {
      testing::WriteFile(Path("B.TXT"), c.bytes);
      TextFile file;
      ASSERT_TRUE(file.OpenRead(Path("B.TXT"), buffer));
      std::vector<std::string> lines;
      while (!file.AtEnd()) lines.push_back(file.ReadLine());
      file.Close();
      EXPECT_EQ(lines, c.lines) << c.bytes;
    }
  }
}

TEST_F(TextFileTest, EveryLineEndAtEveryOffsetOfTheScan) {
  // The scan looks at many bytes at a time: a stop in any lane is found.
  for (char stop : {'\r', '\n', '\x1A'}) {
    // The file has k + 2 bytes. At k = 40 that is 42: with SSE2 two steps of sixteen pass over
    // plain text, and the last ten bytes are looked at singly.
    for (std::size_t k = 0; k <= 40; ++k) {
      testing::WriteFile(Path("S.TXT"), std::string(k, 'x') + stop + "y");
      TextFile file;
      ASSERT_TRUE(file.OpenRead(Path("S.TXT"), kListingBuffer));
      EXPECT_EQ(file.ReadLine(), std::string(k, 'x')) << int(stop) << ' ' << k;
      // A Ctrl-Z stays unread and so ends the text, while a CR or LF is taken and leaves "y" as
      // the next line.
      EXPECT_EQ(file.AtEnd(), stop == '\x1A');
      EXPECT_EQ(file.ReadLine(), stop == '\x1A' ? "" : "y");
      file.Close();
    }
  }
}

TEST_F(TextFileTest, AnAppendGoesToTheEndAsItIsWhenWritten) {
  // Another run appends between this file's open and its write: both
  // entries stay whole.
  testing::WriteFile(Path("FILES.BBS"), "A\r\n\x1A");
  TextFile file;
  // This open already cuts the Ctrl-Z, so the second one finds a file of 3 bytes ending in LF.
  // Both then hold 3 as their append start, and only writing at the current end keeps NEW from
  // landing on OTHER.
  ASSERT_TRUE(file.Append(Path("FILES.BBS"), kListingBuffer));
  TextFile other;
  ASSERT_TRUE(other.Append(Path("FILES.BBS"), kListingBuffer));
  other.WriteLine("OTHER");
  other.Close();
  file.WriteLine("NEW");
  file.Close();
  EXPECT_EQ(testing::ReadFile(Path("FILES.BBS")), "A\r\nOTHER\r\nNEW\r\n");
}

// Delegates to the real host on a disk with only so many bytes free: a
// write that needs more stores what fits and fails; a truncation frees
// what it cuts off.
class FullDiskHost : public testing::PassThroughHost {
 public:
  explicit FullDiskHost(std::uint64_t free_bytes) : free_(free_bytes) {}
  // Files opened through this host share its one count of free bytes, and a failed open is passed
  // on unwrapped.
  int Open(const std::string& p, OpenMode m, Links l, std::unique_ptr<File>* f) override {
    const int code = real().Open(p, m, l, f);
    if (code == kOk) *f = std::make_unique<OnFullDisk>(&free_, std::move(*f));
    return code;
  }
  // Leaves by a throw because RuntimeErrorStop goes on to std::_Exit if the exit returns, which
  // would end the whole test run.
  [[noreturn]] void Exit(int code) override { throw Stopped(code); }

 private:
  // A file on that disk: its writes take from the free bytes, its
  // truncations give back.
  class OnFullDisk final : public testing::PassThroughFile {
   public:
    // Keeps a reference to the host's counter, so the host must outlive the files it opened.
    OnFullDisk(std::uint64_t* free_bytes, std::unique_ptr<File> real)
        : PassThroughFile(std::move(real)), free_(*free_bytes) {}
    int Write(const char* d, std::size_t n) override {
      if (n > free_) {
        real().Write(d, static_cast<std::size_t>(free_));
        free_ = 0;
        return kDiskFull;
      }
      free_ -= n;
      return real().Write(d, n);
    }
    int Truncate(std::uint64_t s) override {
      // The size is taken before the cut, and the comparison keeps the unsigned difference from
      // wrapping when the file is not longer than s. PutBack needs the freed bytes to write the
      // cut-off end again.
      std::uint64_t size = 0;
      real().Size(&size);
      if (size > s) free_ += size - s;
      return real().Truncate(s);
    }

   private:
    std::uint64_t& free_;
  };

  std::uint64_t free_;
};

TEST_F(TextFileTest, AFailedAppendLeavesTheFileAsItWas) {
  const std::string before = "A.ZIP        first\r\nB.ZIP        second\x1A";
  // Cutting the Ctrl-Z at the open frees one byte. From 0 the first flush of 16 bytes stores 1 and
  // fails; from 20 the first flush fits, leaving 5, and the second stores those 5 and fails. The
  // second run thus has to take back a complete write as well as a partial one.
  for (std::uint64_t free_bytes : {0, 20}) {
    testing::WriteFile(Path("FILES.BBS"), before);
    FullDiskHost full(free_bytes);
    full.Install();
    TextFile file;
    ASSERT_TRUE(file.Append(Path("FILES.BBS"), 16));  // a small buffer: several writes
    try {
      file.WriteLine("C.ZIP        a description longer than the buffer");
      file.Close();
      ADD_FAILURE() << "the write error was not reported";
    } catch (const Stopped& stop) {
      EXPECT_EQ(stop.code, 101);
    }
    testing::PassThroughHost::Uninstall();
    EXPECT_EQ(testing::ReadFile(Path("FILES.BBS")), before) << free_bytes;
  }
}

// A host whose every close fails with a read fault.
class FailingCloseHost : public testing::PassThroughHost {
 public:
  int Open(const std::string& p, OpenMode m, Links l, std::unique_ptr<File>* f) override {
    const int code = real().Open(p, m, l, f);
    if (code == kOk) *f = std::make_unique<FailingClose>(std::move(*f));
    return code;
  }

 private:
  class FailingClose final : public testing::PassThroughFile {
   public:
    using PassThroughFile::PassThroughFile;
    int Close() override {
      // The real file is closed first, so only the reported result is a failure.
      real().Close();
      return kReadFault;
    }
  };
};

TEST_F(TextFileTest, EachFailingCallNamesItsOwnSite) {
  testing::WriteFile(Path("A.TXT"), "a\r\n");
  std::vector<ErrorSite> sites;
  // Replaces the fixture's handler to keep the site as well, and still throws because a handler
  // must not return.
  SetRuntimeErrorHandler([&](int code, ErrorSite site) {
    sites.push_back(site);
    throw Stopped(code);
  });
  FailingCloseHost failing;
  failing.Install();
  // The two Close calls must stay on separate lines, two apart, and the distance from the first to
  // first_line below is counted by hand: a line added or removed in between breaks the expected
  // offsets.
  auto close_failing = [&](int which) {
    TextFile file;
    EXPECT_TRUE(file.OpenRead(Path("A.TXT")));
    try {
      if (which == 0) {
        file.Close();  // first site
      } else {
        file.Close();  // second site
      }
    } catch (const Stopped&) {
    }
  };
  const int first_line = __LINE__ - 7;
  close_failing(0);
  close_failing(1);
  ASSERT_EQ(sites.size(), 2u);
  // The segment is folded from the file name and so is shared; the offset, taken from the source
  // line, tells the two calls apart.
  EXPECT_EQ(sites[0].segment, sites[1].segment);
  EXPECT_EQ(sites[0].offset, first_line);
  EXPECT_EQ(sites[1].offset, first_line + 2);
}

TEST(RuntimeErrorText, ThreeDigitsAndTwoHexGroups) {
  // Short values are padded with zeros: 2 prints as 002 and 0x42 as 0042.
  EXPECT_EQ(RuntimeErrorText(2, ErrorSite{0x1A2B, 0x42}), "Runtime error 002 at 1A2B:0042.");
  EXPECT_EQ(RuntimeErrorText(101, ErrorSite{0, 0xFFFF}), "Runtime error 101 at 0000:FFFF.");
}

}  // namespace
}  // namespace diz
