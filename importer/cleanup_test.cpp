#include "importer/cleanup.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dos/io_status.h"
#include "dos/text_file.h"
#include "importer/listing.h"
#include "tests/support/scoped_cache.h"
#include "tests/support/support.h"
#include "tests/support/testing_host.h"

namespace diz {
namespace {

class CleanupTest : public ::testing::Test {
 protected:
  CleanupTest() { settings_.AreaPath = area_.path() + "/"; }
  std::string Path(const std::string& name) const { return area_ / name; }

  testing::TempDir area_;
  ImporterSettings settings_;
};

TEST_F(CleanupTest, EntryFilesAreOrdinaryFilesOfTheArea) {
  testing::WriteFile(Path("game.zip"), "x");
  testing::WriteFile(Path(".HIDDEN"), "x");
  ASSERT_EQ(::mkdir(Path("SUB").c_str(), 0755), 0);
  testing::WriteFile(Path("SUB/IN.ZIP"), "x");
  struct Case {
    const char* name;
    bool exists;
  } cases[] = {{"GAME.ZIP", true}, {"G?ME.ZIP", true}, {"*.ZIP", true},  {"GAME.ARJ", false},
               {".HIDDEN", false}, {"SUB", false},     {"SUB/IN.ZIP", false},
               {"../" , false},    {"=====", false}};
  for (bool cached : {false, true}) {
    std::optional<testing::ScopedDirectoryCache> cache;
    if (cached) cache.emplace();
    for (const Case& c : cases) EXPECT_EQ(EntryFileExists(settings_.AreaPath, c.name), c.exists) << c.name;
  }
}

TEST_F(CleanupTest, AFailedRenameLeavesTheListingAsItWas) {
  const std::string before = "GONE.ZIP     removed\r\nKEPT.ZIP     stays\r\n";
  testing::WriteFile(Path("FILES.BBS"), before, 0640);
  testing::WriteFile(Path("KEPT.ZIP"), "x");
  testing::RecordingHost host;
  host.rename_result = kAccessDenied;
  CleanUpListing(settings_);
  TheConsole().Flush();
  EXPECT_EQ(host.out, "\xFE Cleaning\r\n\xFE Removed: GONE.ZIP\r\n");
  ASSERT_EQ(host.renames.size(), 1u);
  EXPECT_EQ(host.renames[0], Path("FILES.NEW") + " -> " + Path("FILES.BBS"));
  EXPECT_EQ(testing::ReadFile(Path("FILES.BBS")), before);
  EXPECT_EQ(testing::ReadFile(Path("FILES.NEW")), "KEPT.ZIP     stays\r\n");
  EXPECT_EQ(IoStatus, 0);
}

TEST_F(CleanupTest, TheCopyTakesThePermissionsAndTheHostNameOfTheListing) {
  testing::WriteFile(Path("files.bbs"), "GONE.ZIP     removed\r\n", 0640);
  testing::RecordingHost host;
  CleanUpListing(settings_);
  ASSERT_EQ(host.renames.size(), 1u);
  EXPECT_EQ(host.renames[0], Path("FILES.NEW") + " -> " + Path("files.bbs"));
  EXPECT_EQ(testing::ListDir(area_.path()), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(testing::ReadFile(Path("files.bbs")), "");
  struct stat st;
  ASSERT_EQ(::stat(Path("files.bbs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(CleanupTest, LinesLongerThanAReadingAreCopiedWhole) {
  const std::string long_line = "-" + std::string(100000, 'x');
  const std::string entry = "KEPT.ZIP " + std::string(300, 'k');
  testing::WriteFile(Path("KEPT.ZIP"), "x");
  testing::WriteFile(Path("FILES.BBS"), long_line + "\r\n" + entry + "\r\n");
  testing::RecordingHost host;
  CleanUpListing(settings_);
  EXPECT_EQ(testing::ReadFile(Path("FILES.BBS")), long_line + "\r\n" + entry + "\r\n");
}

// The replacements of the pass before the rewrite go in only where the
// line is still the one they were made for, and still has no continuation
// line: a program that wrote the listing without the area's lock loses
// nothing. With the clean-up in the same rewrite, it runs on the result.
TEST_F(CleanupTest, ReplacementsGoInOnlyWhereTheirLineStillIs) {
  const std::string soon = "A.ZIP        Soon";
  const std::string long_soon = std::string(250, 'L') + " Soon to be described";
  auto at = [](std::uint64_t line, std::string was) {
    Replacement r;
    r.line = line;
    r.was = std::move(was);
    r.lines = "NEW LINES\r\n";
    return r;
  };
  struct Case {
    const char* what;
    std::string listing;
    std::vector<Replacement> replacements;
    bool clean;
    std::string after;
  } cases[] = {
      {"in place", "-- head\r\n" + soon + "\r\nB.ZIP  b\r\n", {at(1, soon)}, false, "-- head\r\nNEW LINES\r\nB.ZIP  b\r\n"},
      {"the last line, without line end", "-- head\r\n" + soon, {at(1, soon)}, false, "-- head\r\nNEW LINES\r\n"},
      {"a changed line", "-- head\r\n" + soon + ", more\r\n", {at(1, soon)}, false, "-- head\r\n" + soon + ", more\r\n"},
      {"lines put before it", "-- new\r\n-- head\r\n" + soon + "\r\n", {at(1, soon)}, false,
       "-- new\r\n-- head\r\n" + soon + "\r\n"},
      {"a continuation line put after it", soon + "\r\n   more\r\n", {at(0, soon)}, false, soon + "\r\n   more\r\n"},
      {"a long line", long_soon + "\r\nB.ZIP\r\n", {at(0, long_soon)}, false, "NEW LINES\r\nB.ZIP\r\n"},
      {"a longer line than it was", long_soon + "er\r\n", {at(0, long_soon)}, false, long_soon + "er\r\n"},
      {"a shorter line than it was", long_soon.substr(0, 265) + "\r\n", {at(0, long_soon)}, false,
       long_soon.substr(0, 265) + "\r\n"},
      {"two, the second after a removed entry", soon + "\r\nGONE.ZIP x\r\n   c\r\n" + soon + "\r\n",
       {at(0, soon), at(3, soon)}, true, "NEW LINES\r\nNEW LINES\r\n"},
      {"its file gone at the clean-up", "GONE.ZIP Soon\r\nB.ZIP\r\n", {at(0, "GONE.ZIP Soon")}, true, "B.ZIP\r\n"},
      {"a removed entry after it", soon + "\r\nGONE.ZIP x\r\n   c\r\nB.ZIP\r\n", {at(0, soon)}, true,
       "NEW LINES\r\nB.ZIP\r\n"},
  };
  testing::WriteFile(Path("A.ZIP"), "x");
  testing::WriteFile(Path("B.ZIP"), "x");
  for (const Case& c : cases) {
    testing::WriteFile(Path("FILES.BBS"), c.listing);
    testing::RecordingHost host;
    ListingEdit edit;
    edit.replacements = c.replacements;
    edit.clean = c.clean;
    RewriteListing(settings_.AreaPath, edit);
    EXPECT_EQ(testing::ReadFile(Path("FILES.BBS")), c.after) << c.what;
    EXPECT_FALSE(testing::Exists(Path("FILES.NEW"))) << c.what;
  }
}

// The peak memory of this process so far, in KiB.
long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Lines of many megabytes are copied byte for byte (kept, or dropped with
// their entry) without the memory ever holding one of them whole.
TEST_F(CleanupTest, HugeLinesAreCopiedThroughABoundedBuffer) {
  constexpr std::size_t kBig = std::size_t{32} << 20;
  testing::WriteFile(Path("KEPT.ZIP"), "x");
  struct Line {
    std::string start;
    std::size_t length;  // of the pattern behind the start
    bool kept;
  } lines[] = {
      {"KEPT.ZIP ", kBig, true},
      {"GONE.ZIP ", kBig, false},
      {" ", std::size_t{1} << 20, false},  // its continuation line
      {"-", kBig, true},                   // read ahead after the removed entry
      {"KEPT.ZIP end", 0, true},
  };
  // Written a piece at a time, so that the test itself stays small too.
  auto pattern = [](std::size_t i) { return static_cast<char>('0' + (i * 7 + i / 4096) % 43); };
  {
    std::FILE* f = std::fopen(Path("FILES.BBS").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    char piece[65536];
    for (const Line& line : lines) {
      std::fputs(line.start.c_str(), f);
      for (std::size_t done = 0; done < line.length;) {
        const std::size_t n = std::min(sizeof piece, line.length - done);
        for (std::size_t i = 0; i < n; ++i) piece[i] = pattern(done + i);
        std::fwrite(piece, 1, n, f);
        done += n;
      }
      std::fputs("\r\n", f);
    }
    std::fclose(f);
  }
  testing::RecordingHost host;
  const long before = PeakKiB();
  CleanUpListing(settings_);
  const long grown = PeakKiB() - before;
  EXPECT_LT(grown, static_cast<long>(kBig / 1024 / 4)) << "KiB more at the peak";

  std::string expected;
  for (const Line& line : lines) {
    if (!line.kept) continue;
    expected += line.start;
    for (std::size_t i = 0; i < line.length; ++i) expected.push_back(pattern(i));
    expected += "\r\n";
  }
  const std::string got = testing::ReadFile(Path("FILES.BBS"));
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the copy differs";
  TheConsole().Flush();
  EXPECT_EQ(host.out, "\xFE Cleaning\r\n\xFE Removed: GONE.ZIP\r\n");
}

// Another program removes and adds files while the pass reads the listing:
// each entry is tested against the area as it is when the pass gets to it.
class ChangingAreaHost : public testing::RecordingHost {
 public:
  explicit ChangingAreaHost(std::string area) : area_(std::move(area)) {}
  int reads = 0;
  int Open(const std::string& p, OpenMode m, Links l, std::unique_ptr<File>* f) override {
    const int code = RecordingHost::Open(p, m, l, f);
    if (code == kOk) *f = std::make_unique<ChangingFile>(this, std::move(*f));
    return code;
  }

 private:
  // Counts the reads of every file of the host.
  class ChangingFile final : public testing::PassThroughFile {
   public:
    ChangingFile(ChangingAreaHost* host, std::unique_ptr<File> real)
        : PassThroughFile(std::move(real)), host_(host) {}
    int Read(std::uint64_t at, char* b, std::size_t n, std::size_t* g) override {
      host_->BeforeRead();
      return real().Read(at, b, n, g);
    }

   private:
    ChangingAreaHost* host_;
  };

  void BeforeRead() {
    // Before the second piece of the listing: the pass has tested the
    // entries of the first one already.
    if (++reads == 2) {
      std::remove((area_ + "LATE1.ZIP").c_str());
      testing::WriteFile(area_ + "late2.zip", "x");
    }
  }

  std::string area_;
};

TEST_F(CleanupTest, FilesThatComeAndGoDuringThePassAreSeen) {
  std::string listing;
  for (const char* name : {"EARLY1.ZIP", "EARLY2.ZIP"}) listing += FormatEntryLine(name, "first piece") + "\r\n";
  listing += std::string(kCopyBuffer, '-') + "\r\n";
  for (const char* name : {"LATE1.ZIP", "LATE2.ZIP"}) listing += FormatEntryLine(name, "second piece") + "\r\n";
  testing::WriteFile(Path("FILES.BBS"), listing);
  testing::WriteFile(Path("EARLY1.ZIP"), "x");  // goes, but only after its test
  testing::WriteFile(Path("LATE1.ZIP"), "x");   // goes before its test
  ChangingAreaHost host(settings_.AreaPath);     // LATE2.ZIP comes before its test
  testing::ScopedDirectoryCache cache;           // as a run keeps one
  CleanUpListing(settings_);
  ASSERT_GE(host.reads, 2);
  TheConsole().Flush();
  EXPECT_EQ(host.out, "\xFE Cleaning\r\n\xFE Removed: EARLY2.ZIP\r\n\xFE Removed: LATE1.ZIP\r\n");
  const std::string kept = testing::ReadFile(Path("FILES.BBS"));
  EXPECT_NE(kept.find("EARLY1.ZIP"), std::string::npos);
  EXPECT_NE(kept.find("LATE2.ZIP"), std::string::npos);
}

// A host that cannot watch a directory (no watches left), counting the
// calls that look at names.
class UnwatchedCountingHost : public testing::RecordingHost {
 public:
  int Watch(const std::string&, std::unique_ptr<DirectoryWatch>* watch) override {
    watch->reset();
    ++watches;
    return kInvalidFunction;
  }
  int List(const std::string& d, std::vector<std::string>* n) override {
    ++lists;
    return real().List(d, n);
  }
  int Stat(const std::string& p, FileInfo* i) override {
    ++stats;
    return real().Stat(p, i);
  }
  int watches = 0, lists = 0, stats = 0;
};

// Without a watch, an entry's test is a look at its name (as listed, and in
// lower case); the area is read at most once in the pass, for the names
// neither look finds (another spelling, or gone), never once per entry.
TEST_F(CleanupTest, WithoutAWatchAnEntryCostsALookAtItsNameNotAReadingOfTheArea) {
  constexpr int kFiles = 300;
  std::string listing, kept;
  int entries = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string number = std::to_string(1000 + i);
    const std::string name = "F" + number + ".ZIP";
    const std::string spelled[] = {name, "f" + number + ".zip", "f" + number + ".Zip"};
    testing::WriteFile(Path(spelled[i % 3]), "x");
    const std::string entry = FormatEntryLine(name, "stays") + "\r\n";
    listing += entry;
    kept += entry;
    ++entries;
    if (i % 3 == 0) {
      listing += FormatEntryLine("GONE" + number + ".ZIP", "goes") + "\r\n" + FormatContinuationLine("too") + "\r\n";
      ++entries;
    }
  }
  for (bool watched : {true, false}) {
    testing::WriteFile(Path("FILES.BBS"), listing);
    std::optional<UnwatchedCountingHost> unwatched;
    if (!watched) unwatched.emplace();
    testing::ScopedDirectoryCache cache;  // as a run keeps one
    CleanUpListing(settings_);
    EXPECT_EQ(testing::ReadFile(Path("FILES.BBS")), kept) << (watched ? "watched" : "unwatched");
    if (watched) continue;
    // The area for the names, and once more when FILES.NEW is created
    // (an old copy in another case would be that file).
    EXPECT_LE(unwatched->lists, 2);
    EXPECT_LE(unwatched->watches, 1);
    // At most: the name, its lower case, and the other spelling found.
    EXPECT_LE(unwatched->stats, 3 * entries + 20);
  }
}

}  // namespace
}  // namespace diz
