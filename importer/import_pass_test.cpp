/*
 * Runs the import pass's functions on real files in a temporary area directory and compares the
 * listing's bytes afterwards. The simpler cases call one function directly, with settings or state
 * filled in by hand. Where a failure or a second writer is needed, a host object declared in the
 * test steps in at file opens while it is in scope. The last test drives a whole pass, so lookup,
 * append and index work together there.
 */
#include "importer/import_pass.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dos/io_status.h"
#include "importer/listing.h"
#include "tests/support/support.h"
#include "tests/support/testing_host.h"

namespace diz {
namespace {

class ImportPassTest : public ::testing::Test {
 protected:
  ImportPassTest() {
    // The pass joins file names straight onto AreaPath, so the separator has to be there already.
    settings_.AreaPath = area_.path() + "/";
    settings_.MissingText = "None";
  }
  std::string Path(const std::string& name) const { return area_ / name; }

  testing::TempDir area_;
  ImporterSettings settings_;
};

TEST_F(ImportPassTest, ExclusionsCompareExactly) {
  settings_.ExcludeList[0] = "A.ZIP";
  settings_.ExcludeList[1] = "";
  settings_.ExcludeCount = 2;
  EXPECT_TRUE(IsExcluded(settings_, "A.ZIP"));
  EXPECT_FALSE(IsExcluded(settings_, "a.zip"));
  EXPECT_FALSE(IsExcluded(settings_, "A.ZI"));
  // The names stay in the array; the count alone decides how many are compared.
  settings_.ExcludeCount = 0;
  EXPECT_FALSE(IsExcluded(settings_, "A.ZIP"));
}

TEST_F(ImportPassTest, AnExistingListingThatRefusesTheOpenIsNotTruncated) {
  const std::string before = "A.ZIP        kept\r\n";
  testing::WriteFile(Path("FILES.BBS"), before);
  testing::RecordingHost host;
  // Only the read open fails. The file still shows up when looked up by name, so EnsureListing
  // must not go on to Create.
  host.refuse_read_open = Path("FILES.BBS");
  ImportState state;
  EXPECT_FALSE(EnsureListing(settings_, &state));
  TheConsole().Flush();
  EXPECT_EQ(host.out, "\xFE Creating new FILES.BBS\r\n\xFE Unable to create FILES.BBS ?\r\n");
  EXPECT_EQ(testing::ReadFile(Path("FILES.BBS")), before);
  EXPECT_EQ(IoStatus, 0);
}

TEST_F(ImportPassTest, EntriesAreAppendedWhole) {
  ImportState state;
  state.Description.DescLines[0] = "first";
  state.Description.DescLines[1] = "";
  state.Description.DescLines[2] = "third";
  state.Description.DescCount = 3;
  struct Case {
    std::string before, after;
  } cases[] = {
      {"", "N.ZIP        first\r\n" + std::string(34, ' ') + "\r\n" + std::string(34, ' ') + "third\r\n"},
      {"X.ZIP  x", "X.ZIP  x\r\nN.ZIP        first\r\n"},
      {"X.ZIP  x\n", "X.ZIP  x\nN.ZIP        first\r\n"},
      {"X.ZIP  x\r\n\x1A\x1A", "X.ZIP  x\r\nN.ZIP        first\r\n"},
  };
  for (const Case& c : cases) {
    testing::WriteFile(Path("FILES.BBS"), c.before);
    // The empty listing gets the entry with both continuation lines, the blank one included; the
    // others get the entry line alone, so they show just how the old end is treated: a missing
    // line break is added, a lone line feed is kept, end marks are cut.
    state.Description.DescCount = c.before.empty() ? 3 : 1;
    AppendEntry(settings_, "N.ZIP", state);
    EXPECT_EQ(testing::ReadFile(Path("FILES.BBS")), c.after) << c.before;
  }
}

// Another program appends to the listing while the pass runs: at the
// moment the pass opens it to append, or right after the pass's append.
class ForeignWriterHost : public testing::RecordingHost {
 public:
  ForeignWriterHost(std::string listing, bool before_own) : listing_(std::move(listing)), before_own_(before_own) {}
  int Open(const std::string& p, OpenMode m, Links l, std::unique_ptr<File>* f) override {
    int code = RecordingHost::Open(p, m, l, f);
    if (code == kOk && m == OpenMode::kAppend && p == listing_) {
      *f = std::make_unique<AppendFile>(this, std::move(*f));
      // The pass has the file open but has written nothing yet, so the foreign line lands ahead of
      // its entry.
      if (before_own_) Foreign();
    }
    return code;
  }

 private:
  // The pass's append: once it is closed, the other program appends.
  class AppendFile final : public testing::PassThroughFile {
   public:
    AppendFile(ForeignWriterHost* host, std::unique_ptr<File> real) : PassThroughFile(std::move(real)), host_(host) {}
    int Close() override {
      // The real close comes first, so that the pass's entry is in the file before the foreign
      // line follows it.
      const int code = real().Close();
      if (!host_->before_own_) host_->Foreign();
      return code;
    }

   private:
    ForeignWriterHost* host_;
  };

  void Foreign() {
    // One foreign line per host, however many appends the pass makes.
    if (written_) return;
    written_ = true;
    std::FILE* f = std::fopen(listing_.c_str(), "ab");
    // Lower case on purpose: the lookup upper-cases the word, so this line names B.ZIP.
    std::fputs("b.zip  listed by another program\r\n", f);
    std::fclose(f);
  }
  std::string listing_;
  bool before_own_;
  bool written_ = false;
};

TEST_F(ImportPassTest, AnEntryAnotherProgramAppendsMeanwhileIsFound) {
  for (bool before_own : {true, false}) {
    testing::WriteFile(Path("FILES.BBS"), "");
    testing::WriteFile(Path("A.ZIP"), "not an archive");
    testing::WriteFile(Path("B.ZIP"), "not an archive");
    // The listing lies in the area itself and would otherwise get an entry of its own.
    settings_.ExcludeList[0] = "FILES.BBS";
    settings_.ExcludeCount = 1;
    {
      ForeignWriterHost host(Path("FILES.BBS"), before_own);
      ASSERT_EQ(ImportArea(settings_), ImportEnd::kDone);
    }
    const std::string listing = testing::ReadFile(Path("FILES.BBS"));
    const std::string a = FormatEntryLine("A.ZIP", "None") + "\r\n";
    const std::string b = "b.zip  listed by another program\r\n";
    // B.ZIP gets no second entry in either order. With the foreign line last, the file is 34 bytes
    // longer than where the append ended, so NoteAppend drops the index and the lookup of B.ZIP
    // reads the listing again. This relies on A.ZIP being found first.
    EXPECT_EQ(listing, before_own ? b + a : a + b) << before_own;
  }
}

}  // namespace
}  // namespace diz
