/*
 * Checks that the listing index answers lookups as a fresh reading of the whole listing would.
 * ScanListing is the yardstick, so its own rules are pinned first, with fixed texts and with
 * entries around the buffer's edge. The property fixture then draws random names and listings,
 * changes the file and compares both answers for each name in pool_. OwnAppend reports what it
 * wrote through NoteAppend, while ForeignAppend, truncation, renaming and removal leave the index
 * to notice the change itself. Single cases follow: end marks, a rewrite of equal size, the number
 * of readings and links.
 */
#include "importer/listing_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "dos/io_status.h"
#include "dos/text_file.h"
#include "importer/listing.h"
#include "tests/support/passthrough_host.h"
#include "tests/support/support.h"
#include "text/text.h"

namespace diz {
namespace {

TEST(NameSetTest, HoldsEachNameOnce) {
  NameSet set;
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back("FILE" + std::to_string(i) + ".ZIP");
  names.push_back("");
  names.push_back(std::string("A\0B", 3));
  names.push_back(std::string(255, 'X'));
  for (const std::string& n : names) EXPECT_TRUE(set.Insert(n));
  // A name already held gives true again: false means refused, not duplicate. The size check below
  // shows that this second pass added nothing.
  for (const std::string& n : names) EXPECT_TRUE(set.Insert(n));
  EXPECT_EQ(set.size(), names.size());
  for (const std::string& n : names) EXPECT_TRUE(set.Contains(n)) << n;
  // Near misses: the number after the last one, the part of "A\0B" before its NUL, a held name cut
  // short and a held name in another case.
  for (const char* n : {"FILE5000.ZIP", "A", "FILE1.ZI", "file1.zip"}) EXPECT_FALSE(set.Contains(n)) << n;
  EXPECT_FALSE(set.Contains(std::string("A\0C", 3)));
  // The 255 bytes inserted above are still taken; one more is refused.
  EXPECT_FALSE(set.Insert(std::string(256, 'X')));
  set.Clear();
  EXPECT_FALSE(set.Contains("FILE1.ZIP"));
}

// One lookup without the index: a reading from the start of the listing.
class ScanListingTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  const std::string path_ = dir_ / "FILES.BBS";
};

TEST_F(ScanListingTest, LookupFindsTheFirstLineNamingTheFile) {
  // The name is a line's first word in upper case, and a line that begins with a blank has none. A
  // leading tab is skipped, but a later one belongs to the word, so the fifth line names
  // "D.ZIP\tE.ZIP" and neither half is found. The end mark closes F.ZIP and hides G.ZIP.
  testing::WriteFile(path_,
                     " A.ZIP  blank first\r\n"
                     "-------\r\n"
                     "b.zip   lower case\n"
                     "\tC.ZIP tab first\r"
                     "D.ZIP\tE.ZIP tab after the name\r\n"
                     "F.ZIP\x1A" "G.ZIP behind the end mark\r\n");
  struct Case {
    const char* name;
    bool listed;
  } cases[] = {{"A.ZIP", false}, {"B.ZIP", true},  {"C.ZIP", true},  {"D.ZIP", false},
               {"E.ZIP", false}, {"F.ZIP", true},  {"G.ZIP", false}, {"-------", true}};
  for (const Case& c : cases) EXPECT_EQ(ScanListing(path_, c.name), c.listed) << c.name;
}

TEST_F(ScanListingTest, LookupAcrossTheBufferBoundary) {
  // Entry lines that straddle the 8192-byte buffer at every offset near it.
  for (std::size_t pad = 8170; pad < 8200; ++pad) {
    // The name starts at pad + 2, behind the CR LF. With pad 8186 that is offset 8188, so "NEAR"
    // ends one buffer and ".ZIP" begins the next; with pad 8191 the boundary falls between CR and
    // LF.
    std::string listing(pad, '-');
    listing += "\r\nNEAR.ZIP  x\r\n";
    testing::WriteFile(path_, listing);
    EXPECT_TRUE(ScanListing(path_, "NEAR.ZIP")) << pad;
    EXPECT_FALSE(ScanListing(path_, "NEAR.ZI")) << pad;
  }
}

TEST_F(ScanListingTest, MissingListingCountsAsNotListed) {
  EXPECT_FALSE(ScanListing(path_, "A.ZIP"));
  EXPECT_EQ(IoStatus, 0);
}

// Random listings and random changes to them: after every change, the
// index answers each lookup as a new reading of the listing does.
class ListingIndexProperty : public ::testing::Test {
 protected:
  ListingIndexProperty() : path_(dir_ / "FILES.BBS") { LoadCaseTables(); }

  // The list must not be empty, as the draw is taken modulo its size.
  std::string Pick(const std::vector<std::string>& v) { return v[rng_() % v.size()]; }
  bool OneIn(unsigned n) { return rng_() % n == 0; }

  // A name as a listing may spell it: any case, odd bytes, long.
  std::string RandomName() {
    static const std::string kChars = "ABCabc09._-~!^\x81\x84\x8E\x9A\xC3\xA4\xE9";
    std::string name;
    // One name in twenty has 250 to 269 bytes, on both sides of the 255 that a lookup considers;
    // the others have 1 to 12.
    const std::size_t length = OneIn(20) ? 250 + rng_() % 20 : 1 + rng_() % 12;
    for (std::size_t i = 0; i < length; ++i) name += kChars[rng_() % kChars.size()];
    if (OneIn(15)) name[rng_() % name.size()] = '\0';
    return name;
  }

  std::string RandomLine() {
    std::string line;
    switch (rng_() % 8) {
      case 0: line = " " + Pick(pool_) + " blank first"; break;
      case 1: line = "\t" + Pick(pool_) + "\tafter a tab"; break;
      case 2: line = ""; break;
      // No blank parts the signs from the name, so they form one word that can run past the 255th
      // character.
      case 3: line = std::string(240 + rng_() % 40, '=') + Pick(pool_); break;
      case 4: line = std::string(rng_() % 254, ' ') + "x " + Pick(pool_); break;
      default: line = Pick(pool_) + std::string(1 + rng_() % 14, ' ') + "A description"; break;
    }
    if (OneIn(30)) line.insert(rng_() % (line.size() + 1), 1, '\0');
    return line;
  }

  std::string RandomText(std::size_t lines) {
    static const char* kEnds[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n"};
    std::string text = OneIn(5) ? "\xEF\xBB\xBF" : "";
    for (std::size_t i = 0; i < lines; ++i) {
      text += RandomLine();
      // The last line goes without its end in one text of three, so that an append can meet an
      // unfinished line.
      if (i + 1 < lines || !OneIn(3)) text += kEnds[rng_() % 5];
      if (OneIn(40)) text += kCtrlZ;
    }
    // Up to 199 further marks pad the text, so the first mark can lie inside or outside the last
    // 128 bytes, where an append cuts it.
    if (OneIn(4)) text += std::string("\x1A") + Pick(pool_) + "\r\n" + std::string(rng_() % 200, '\x1A');
    return text;
  }

  std::size_t ScratchSize() {
    struct stat st;
    return ::stat(path_.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
  }

  void ForeignAppend() {
    // Mode "ab" creates a missing listing and writes at the very end, behind an end mark if there
    // is one.
    std::FILE* f = std::fopen(path_.c_str(), "ab");
    const std::string text = RandomText(1 + rng_() % 3);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  void OwnAppend(ListingIndex& index, const std::string& name) {
    // Taken before Append opens the file, so that it describes the listing as it stood before this
    // write.
    const FileIdentity before = IdentifyByName(path_);
    TextFile listing;
    // Without an open listing nothing is written, so the index is told nothing. Taking the status
    // keeps the later checks of IoStatus at 0.
    if (!listing.Append(path_, kListingBuffer, LinkRule::kTrusted)) {
      TakeIoStatus();
      return;
    }
    const std::string line = FormatEntryLine(name, "A new entry");
    listing.WriteLine(line);
    listing.WriteLine(FormatContinuationLine("its second line"));
    listing.Close();
    // Only the entry line is handed over: the continuation line begins with blanks and so names no
    // file.
    index.NoteAppend(line, before, listing.size_before_append(), listing.append_start(), listing.append_end());
  }

  void CheckEveryLookup(ListingIndex& index, const std::string& what) {
    for (const std::string& name : pool_) {
      const std::string upper = UpperName(name);
      ASSERT_EQ(index.IsListed(upper), ScanListing(path_, upper)) << what << ": " << upper;
    }
  }

  // The fixed seed makes a build draw the same listings and changes on every run, so a failure can
  // be repeated.
  std::mt19937 rng_{20261223};
  // Must stay above path_, which the constructor builds from it: members are initialised in the
  // order of their declaration.
  testing::TempDir dir_;
  std::string path_;
  std::vector<std::string> pool_;
};

TEST_F(ListingIndexProperty, AnswersAsANewReadingAfterEveryChange) {
  for (int round = 0; round < 60; ++round) {
    pool_.clear();
    for (int i = 0; i < 25; ++i) pool_.push_back(RandomName());
    ListingIndex index(path_);
    // The directory outlives the round. When nothing is written here, the new index starts on the
    // listing the round before left, or on no file at all in the first round.
    if (!OneIn(6)) testing::WriteFile(path_, RandomText(rng_() % 40));
    CheckEveryLookup(index, "start");
    for (int step = 0; step < 25; ++step) {
      std::string what;
      switch (rng_() % 6) {
        case 0:
        case 1: {
          // As the pass does: a lookup, then its own append.
          const std::string name = UpperName(Pick(pool_));
          if (!IsListableName(name)) break;
          ASSERT_EQ(index.IsListed(name), ScanListing(path_, name));
          OwnAppend(index, name);
          what = "own append of " + name;
          break;
        }
        case 2:
          ForeignAppend();
          what = "another writer's append";
          if (OneIn(2)) {  // and the pass appends before it looks again
            // No lookup has come between, so this append is reported to an index that has not yet
            // read the other writer's bytes.
            OwnAppend(index, UpperName(Pick(pool_)));
            what += ", then an own one";
          }
          break;
        case 3: {
          // An empty or missing listing has nothing to cut, and its size could not serve as the
          // modulus below. Otherwise the new size is 0 to size - 1, often in the middle of a line.
          const off_t size = static_cast<off_t>(ScratchSize());
          if (size == 0) break;
          ASSERT_EQ(::truncate(path_.c_str(), static_cast<off_t>(rng_() % size)), 0);
          what = "truncation";
          break;
        }
        case 4: {
          const std::string next = dir_ / "NEW.TMP";
          testing::WriteFile(next, RandomText(rng_() % 30));
          ASSERT_EQ(std::rename(next.c_str(), path_.c_str()), 0);
          what = "replacement by rename";
          break;
        }
        default:
          // In the other two cases of three the file stays untouched, and the answers must hold
          // without a change too.
          if (OneIn(3)) {
            std::remove(path_.c_str());
            what = "removal";
          }
          break;
      }
      CheckEveryLookup(index, what);
      ASSERT_EQ(IoStatus, 0) << what;
    }
  }
}

TEST_F(ListingIndexProperty, AppendBehindAnEndMarkStaysUnseen) {
  // The end mark is further back than the append cuts: the new entry
  // stands behind it, and neither reading finds it.
  ListingIndex index(path_);
  // The mark is at offset 10 of 311 bytes, 301 from the end and thus outside the last 128.
  testing::WriteFile(path_, "A.ZIP  a\r\n\x1A" + std::string(300, 'x'));
  EXPECT_TRUE(index.IsListed("A.ZIP"));
  pool_ = {"A.ZIP", "N.ZIP"};
  OwnAppend(index, "N.ZIP");
  EXPECT_FALSE(ScanListing(path_, "N.ZIP"));
  CheckEveryLookup(index, "append behind the mark");
  // A mark within the last 128 bytes is cut, and the entry is seen.
  testing::WriteFile(path_, "A.ZIP  a\r\n\x1A\x1A");
  EXPECT_TRUE(index.IsListed("A.ZIP"));
  OwnAppend(index, "N.ZIP");
  EXPECT_TRUE(index.IsListed("N.ZIP"));
  CheckEveryLookup(index, "append at the cut mark");
}

TEST_F(ListingIndexProperty, ARewriteInPlaceToTheSameSizeBeforeAnOwnAppendIsSeen) {
  ListingIndex index(path_);
  testing::WriteFile(path_, "OLD.ZIP  a\r\n");
  EXPECT_FALSE(index.IsListed("NEW.ZIP"));
  // Later than the reading by more than a tick of the file system's clock.
  ::usleep(50000);
  // "r+b" keeps the file and overwrites it from the start. Both texts have 12 bytes, so neither
  // the size nor the file's identity number gives the change away.
  std::FILE* f = std::fopen(path_.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fputs("NEW.ZIP  a\r\n", f);
  std::fclose(f);
  pool_ = {"OLD.ZIP", "NEW.ZIP", "N.ZIP"};
  OwnAppend(index, "N.ZIP");
  CheckEveryLookup(index, "a rewrite to the same size, then an own append");
  EXPECT_TRUE(index.IsListed("NEW.ZIP"));
}

// Counts the openings of one file for reading.
class CountingReads : public testing::PassThroughHost {
 public:
  explicit CountingReads(std::string path) : path_(std::move(path)) { Install(); }
  ~CountingReads() override { Uninstall(); }
  int Open(const std::string& p, OpenMode m, Links l, std::unique_ptr<File>* f) override {
    // Openings for appending are passed on uncounted.
    if (m == OpenMode::kRead && p == path_) ++reads;
    return real().Open(p, m, l, f);
  }
  int reads = 0;

 private:
  std::string path_;
};

TEST_F(ListingIndexProperty, OwnAppendsThatCutTheEndMarkNeedNoNewReading) {
  // DOS editors end a text with Ctrl-Z, often padded with more of them.
  std::string text;
  for (int i = 0; i < 200; ++i) text += FormatEntryLine("OLD" + std::to_string(i) + ".ZIP", "old") + "\r\n";
  // In the second ending the last line is unfinished before its marks; the first new name must
  // still come to stand at the start of a line.
  for (const std::string& end : {std::string("\x1A"), std::string("OLD.ZIP  no line end\x1A\x1A\x1A")}) {
    testing::WriteFile(path_, text + end);
    ListingIndex index(path_);
    CountingReads host(path_);
    pool_ = {"OLD.ZIP", "OLD7.ZIP"};
    for (int i = 0; i < 50; ++i) {
      const std::string name = "NEW" + std::to_string(i) + ".ZIP";
      pool_.push_back(name);
      EXPECT_FALSE(index.IsListed(name));
      OwnAppend(index, name);
      EXPECT_TRUE(index.IsListed(name));
    }
    // Checked before CheckEveryLookup, whose ScanListing calls open the listing for reading
    // themselves. The one opening serves all 100 lookups around the 50 appends.
    EXPECT_EQ(host.reads, 1);
    CheckEveryLookup(index, "appends after the cut mark");
  }
}

}  // namespace
}  // namespace diz

namespace diz {
namespace {

TEST(ListingIndexLinks, ALinkGivenToAnotherOwnerIsNoLongerRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the link away";
  testing::TempDir dir;
  const std::string listing = dir / "FILES.BBS";
  testing::WriteFile(dir / "real.bbs", "A.ZIP  a\r\n");
  ASSERT_EQ(::symlink("real.bbs", listing.c_str()), 0);
  ListingIndex index(listing);
  EXPECT_TRUE(index.IsListed("A.ZIP"));
  EXPECT_EQ(index.IsListed("A.ZIP"), ScanListing(listing, "A.ZIP"));
  // The file it leads to stays as it was; only the link changes hands.
  ASSERT_EQ(::lchown(listing.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(ScanListing(listing, "A.ZIP"));
  // Neither the text nor the file behind the link has changed, so the index has to notice the
  // link's own new owner to drop its earlier answer.
  EXPECT_FALSE(index.IsListed("A.ZIP"));
  EXPECT_EQ(IoStatus, 0);
}

}  // namespace
}  // namespace diz
