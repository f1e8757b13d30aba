#include "extract/description.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "dos/io_status.h"
#include "tests/support/passthrough_host.h"
#include "tests/support/support.h"

namespace diz {
namespace {

// Only the first DescCount elements belong to the description; whatever lies past them stays out
// of the comparison.
std::vector<std::string> Lines(const DescriptionBuffer& b) {
  return std::vector<std::string>(b.DescLines.begin(), b.DescLines.begin() + b.DescCount);
}

std::string Numbered(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

TEST(LoadDescription, TheReadingRules) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string diz;
    V lines;
  } cases[] = {
      {"CR LF lines", "A\r\nB\r\n", V{"A", "B"}},
      {"last line without line end", "A\r\nB", V{"A", "B"}},
      {"bare LF ends a line too", "A\nB\n", V{"A", "B"}},
      {"bare CR ends a line", "A\rB", V{"A", "B"}},
      {"CR CR LF is an empty line between", "A\r\r\nB", V{"A", "", "B"}},
      {"LF CR is two line ends", "A\n\rB", V{"A", "", "B"}},
      {"one empty line is a description", "\r\n", V{""}},
      {"empty file", "", V{}},
      {"begins with Ctrl-Z", "\x1A" "A\r\n", V{}},
      {"nothing after Ctrl-Z is read", "A\r\nB\x1A" "C\r\nD", V{"A", "B"}},
      {"79 columns kept", std::string(100, 'x') + "\r\nY", V{std::string(79, 'x'), "Y"}},
      {"past 255 the rest of the line is skipped", std::string(300, 'x') + "\r\nY",
       V{std::string(79, 'x'), "Y"}},
      {"NUL and tabs pass", std::string("a\0b\tc", 5), V{std::string("a\0b\tc", 5)}},
      {"code page bytes pass", "\xB0\xB1\xB2 \x80\xFF", V{"\xB0\xB1\xB2 \x80\xFF"}},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    testing::WriteFile(dir / "FILE_ID.DIZ", c.diz);
    // A new buffer for each case, so that none can pass on lines left by the one before.
    DescriptionBuffer buffer;
    LoadDescription(dir / "FILE_ID.DIZ", "", &buffer);
    EXPECT_EQ(Lines(buffer), c.lines) << c.what;
  }
}

TEST(LoadDescription, FiftyLinesAtMostAndHighCodesReplaced) {
  testing::TempDir dir;
  testing::WriteFile(dir / "FILE_ID.DIZ", Numbered(60));
  DescriptionBuffer buffer;
  LoadDescription(dir / "FILE_ID.DIZ", "", &buffer);
  ASSERT_EQ(buffer.DescCount, 50);
  EXPECT_EQ(buffer.DescLines[49], "line 50");

  // The literal is split after \x80 because a hex escape takes every hex digit that follows, and
  // a, b and c are such digits.
  testing::WriteFile(dir / "FILE_ID.DIZ", "\x80" "abc\xFF\r\n\x7F~\r\n");
  // The buffer still holds 50 lines here, so this load must also bring the count down to 2. Bytes
  // 0x80 and 0xFF become "?", while 0x7F stays.
  LoadDescription(dir / "FILE_ID.DIZ", "?", &buffer);
  EXPECT_EQ(Lines(buffer), (std::vector<std::string>{"?abc?", "\x7F~"}));
  LoadDescription(dir / "FILE_ID.DIZ", "", &buffer);
  EXPECT_EQ(buffer.DescLines[0], "\x80" "abc\xFF");
}

TEST(LoadDescription, LinesAcrossTheBufferBoundary) {
  // Line ends that fall on, just before and just after the 128-byte
  // buffer's edge, CR and LF split between two fills included.
  testing::TempDir dir;
  // With k = 126 the CR LF fills bytes 126 and 127, the last two of the first 128; with k = 127
  // the CR is the last byte and its LF comes with the next fill; with k = 128 both do.
  for (std::size_t k = 120; k <= 136; ++k) {
    std::string first(k, 'x');
    testing::WriteFile(dir / "FILE_ID.DIZ", first + "\r\n" + "next\r\n");
    DescriptionBuffer buffer;
    LoadDescription(dir / "FILE_ID.DIZ", "", &buffer);
    EXPECT_EQ(Lines(buffer), (std::vector<std::string>{std::string(79, 'x'), "next"})) << k;
  }
}

// Runs the test body in a directory of its own: the work file lives in
// the current directory, and tests run side by side.
class InScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
    ASSERT_EQ(chdir(work_.path().c_str()), 0);
  }
  // Runs before the members are destroyed, so the process has left work_ by the time that
  // directory object goes.
  void TearDown() override { ASSERT_EQ(chdir(old_), 0); }

 private:
  testing::TempDir work_;
  char old_[4096];
};

using ExtractDescriptionTest = InScratchDirectory;

TEST_F(ExtractDescriptionTest, FallbackForNoArchiveAndAnOldWorkFileIsDeletedFirst) {
  testing::TempDir area;
  testing::WriteFile(area / "NOTES.DAT", "not an archive");
  testing::WriteFile("FILE_ID.DIZ", "stale description\r\n");
  DescriptionBuffer buffer;
  EXPECT_EQ(ExtractDescription(area.path() + "/", "NOTES.DAT", "NOTES.DAT",
                               ExtractSettings{"Soon to be described", ""}, &buffer),
            Extraction::kFallback);
  EXPECT_EQ(Lines(buffer), std::vector<std::string>{"Soon to be described"});
  EXPECT_FALSE(testing::Exists("FILE_ID.DIZ"));
  EXPECT_EQ(IoStatus, 0);

  ExtractDescription(area.path() + "/", "NOTES.DAT", "NOTES.DAT", ExtractSettings{"", ""}, &buffer);
  EXPECT_EQ(Lines(buffer), std::vector<std::string>{""});
}

// --- The work place and the work file ---------------------------------------

// The names of the check's files of this process.
std::string ProbeName(int n) { return ".diztools-check." + std::to_string(getpid()) + "." + std::to_string(n); }

// A host that refuses or spoils the calls a test names.
class SpoilingHost : public testing::PassThroughHost {
 public:
  int Open(const std::string& p, OpenMode m, Links l, std::unique_ptr<File>* f) override {
    if (m == OpenMode::kCreateNew && create_new != kOk) return create_new;
    const int code = real().Open(p, m, l, f);
    if (code == kOk && m == OpenMode::kCreateNew) *f = std::make_unique<SpoiltFile>(std::move(*f), this);
    return code;
  }
  using FileSystem::Delete;
  int Delete(const std::string& p, ReadOnly r) override {
    if (delete_code != kOk) return delete_code;
    return delete_keeps ? kOk : real().Delete(p, r);
  }
  int create_new = kOk, write = kOk, sync = kOk, close = kOk, delete_code = kOk;
  bool delete_keeps = false;  // says it removed the file and keeps it

 private:
  class SpoiltFile final : public testing::PassThroughFile {
   public:
    SpoiltFile(std::unique_ptr<File> real, SpoilingHost* host) : PassThroughFile(std::move(real)), host_(host) {}
    int Write(const char* d, std::size_t n) override { return host_->write != kOk ? host_->write : real().Write(d, n); }
    int Sync() override { return host_->sync != kOk ? host_->sync : real().Sync(); }
    int Close() override {
      const int code = real().Close();
      return host_->close != kOk ? host_->close : code;
    }

   private:
    SpoilingHost* host_;
  };
};

using WorkPlaceTest = InScratchDirectory;

TEST_F(WorkPlaceTest, TheCheckWritesAFileOfItsOwnAndRemovesIt) {
  testing::WriteFile("FILE_ID.DIZ", "left alone\r\n");
  EXPECT_TRUE(WorkPlaceWritable());
  EXPECT_EQ(testing::ListDir("."), std::vector<std::string>{"FILE_ID.DIZ"});
  EXPECT_EQ(testing::ReadFile("FILE_ID.DIZ"), "left alone\r\n");
}

TEST_F(WorkPlaceTest, TakenNamesArePassedByAndNeverMakeItPass) {
  // The old names, and the first of this process's own: another one is used.
  for (int n = 0; n < 10; ++n) testing::WriteFile(".diztools-check." + std::to_string(n), "");
  for (int n = 0; n < 5; ++n) testing::WriteFile(ProbeName(n), "theirs");
  EXPECT_TRUE(WorkPlaceWritable());
  EXPECT_EQ(testing::ListDir(".").size(), 15u);
  EXPECT_EQ(testing::ReadFile(ProbeName(4)), "theirs");
  // Every name of this process taken, or a host that answers "file exists"
  // to every new file: nothing was tested, and the check fails.
  for (int n = 5; n < 100; ++n) testing::WriteFile(ProbeName(n), "");
  EXPECT_FALSE(WorkPlaceWritable());
  for (int n = 0; n < 100; ++n) ::unlink(ProbeName(n).c_str());
  SpoilingHost host;
  host.create_new = kFileExists;
  host.Install();
  EXPECT_FALSE(WorkPlaceWritable());
  testing::PassThroughHost::Uninstall();
}

TEST_F(WorkPlaceTest, EveryStepThatFailsFailsTheCheck) {
  const struct {
    const char* what;
    int SpoilingHost::*call;
    int code;
    bool file_left;
  } rows[] = {
      {"a refused create", &SpoilingHost::create_new, kAccessDenied, false},
      {"a full disk", &SpoilingHost::write, kDiskFull, false},
      {"a failed sync", &SpoilingHost::sync, kWriteFault, false},
      {"a failed close", &SpoilingHost::close, kGeneralFailure, false},
      {"a refused removal (an append-only directory)", &SpoilingHost::delete_code, kAccessDenied, true},
  };
  for (const auto& row : rows) {
    SpoilingHost host;
    host.*row.call = row.code;
    host.Install();
    EXPECT_FALSE(WorkPlaceWritable()) << row.what;
    testing::PassThroughHost::Uninstall();
    EXPECT_EQ(testing::Exists(ProbeName(0)), row.file_left) << row.what;
    ::unlink(ProbeName(0).c_str());
  }
  // A removal that says it went well and leaves the file.
  SpoilingHost keeps;
  keeps.delete_keeps = true;
  keeps.Install();
  EXPECT_FALSE(WorkPlaceWritable());
  testing::PassThroughHost::Uninstall();
  EXPECT_TRUE(testing::Exists(ProbeName(0)));
}

using WorkFileTest = InScratchDirectory;

TEST_F(WorkFileTest, EverySpellingGoesWhateverItsMode) {
  testing::TempDir outside;
  testing::WriteFile(outside / "target", "kept\r\n");
  testing::WriteFile("FILE_ID.DIZ", "read-only\r\n", 0444);
  testing::WriteFile("file_id.diz", "lower\r\n", 0);
  ASSERT_EQ(symlink((outside / "target").c_str(), "File_Id.Diz"), 0);
  testing::WriteFile("OTHER.TXT", "stays\r\n", 0444);
  EXPECT_TRUE(RemoveWorkFile());
  EXPECT_EQ(testing::ListDir("."), std::vector<std::string>{"OTHER.TXT"});
  EXPECT_EQ(testing::ReadFile(outside / "target"), "kept\r\n");
  EXPECT_TRUE(RemoveWorkFile());  // nothing to remove
}

TEST_F(WorkFileTest, OneThatWillNotGoStopsTheRunBeforeTheUnarchiver) {
  testing::TempDir area;
  testing::WriteFile(area / "A.ZIP", std::string("PK\x03\x04", 4) + std::string(100, '\0'));
  testing::WriteFile("FILE_ID.DIZ", "PLANTED\r\n");
  SpoilingHost host;
  host.delete_code = kAccessDenied;  // another user's, in a sticky directory
  host.Install();
  EXPECT_FALSE(RemoveWorkFile());
  DescriptionBuffer buffer;
  EXPECT_EQ(ExtractDescription(area.path() + "/", "A.ZIP", "A.ZIP", ExtractSettings{"None", ""}, &buffer),
            Extraction::kStopped);
  testing::PassThroughHost::Uninstall();
  EXPECT_EQ(buffer.DescCount, 0);
  // A folder of that name cannot go either.
  ::unlink("FILE_ID.DIZ");
  ASSERT_EQ(::mkdir("FILE_ID.DIZ", 0755), 0);
  EXPECT_FALSE(RemoveWorkFile());
  ::rmdir("FILE_ID.DIZ");
}

// An unarchiver that leaves a FILE_ID.DIZ that another user owns, in a
// directory that anybody may write and only owners may clean: planted
// there after the removal, it is never read.
TEST_F(WorkFileTest, AFileOfAnotherUserAfterTheCallIsNeverRead) {
  struct Planting : testing::PassThroughHost {
    using Processes::Run;
    int Run(const std::string&, const std::vector<std::string>&, const std::vector<std::string>&, int* x) override {
      if (link_to.empty())
        testing::WriteFile("FILE_ID.DIZ", "PLANTED\r\n");
      else
        EXPECT_EQ(::symlink(link_to.c_str(), "FILE_ID.DIZ"), 0);
      if (x != nullptr) *x = 0;
      return kOk;
    }
    using Processes::RunInChild;
    int RunInChild(const ChildRun&, int*) override { return kInvalidFunction; }
    int Stat(const std::string& p, FileInfo* info) override {
      const int code = real().Stat(p, info);
      if (p == "FILE_ID.DIZ" && info->exists) info->others_own = others;
      if (p == "FILE_ID.DIZ" && info->is_link) info->link_trusted = !others;
      if (p == ".") info->shared_sticky = true;
      return code;
    }
    bool others = true;
    std::string link_to;  // a link of that name to it, instead of a file
  } host;
  testing::TempDir area;
  testing::WriteFile(area / "A.ZIP", std::string("PK\x03\x04", 4) + std::string(100, '\0'));
  host.Install();
  DescriptionBuffer buffer;
  EXPECT_EQ(ExtractDescription(area.path() + "/", "A.ZIP", "A.ZIP", ExtractSettings{"None", ""}, &buffer),
            Extraction::kStopped);
  EXPECT_EQ(buffer.DescCount, 0);
  // The run's own file is read.
  host.others = false;
  EXPECT_EQ(ExtractDescription(area.path() + "/", "A.ZIP", "A.ZIP", ExtractSettings{"None", ""}, &buffer),
            Extraction::kDescribed);
  EXPECT_EQ(Lines(buffer), std::vector<std::string>{"PLANTED"});
  // Nor is a link of another user's, to a file of ours.
  testing::WriteFile(area / "ours", "OURS\r\n");
  host.others = true;
  host.link_to = area / "ours";
  EXPECT_EQ(ExtractDescription(area.path() + "/", "A.ZIP", "A.ZIP", ExtractSettings{"None", ""}, &buffer),
            Extraction::kStopped);
  testing::PassThroughHost::Uninstall();
}

// The stand-in writes the work file only when it ends with 0: a file that
// lies there after it ended otherwise (here one of this user's, come
// between the removal and the reading) is no file of the call's, and is
// not read.
TEST_F(WorkFileTest, AFileAfterAStandInThatWroteNoneIsNeverRead) {
  struct Planting : testing::PassThroughHost {
    using Processes::Run;
    int Run(const std::string&, const std::vector<std::string>&, const std::vector<std::string>&, int* x) override {
      testing::WriteFile("FILE_ID.DIZ", "PLANTED\r\n");
      if (x != nullptr) *x = exit_code;
      return kOk;
    }
    using Processes::RunInChild;
    int RunInChild(const ChildRun&, int*) override { return kInvalidFunction; }
    // An installation whose stand-ins the shell finds first.
    std::string ProgramPath() override { return testing::BinPath("kesto"); }
    std::vector<std::string> Environment() override { return {"PATH=/usr/bin:/bin"}; }
    int exit_code = 0;
  } host;
  testing::TempDir area;
  testing::WriteFile(area / "A.ZIP", std::string("PK\x03\x04", 4) + std::string(100, '\0'));
  host.Install();
  for (int code : {11, 2, 3}) {
    host.exit_code = code;
    DescriptionBuffer buffer;
    EXPECT_EQ(ExtractDescription(area.path() + "/", "A.ZIP", "A.ZIP", ExtractSettings{"None", ""}, &buffer),
              Extraction::kFallback)
        << code;
    EXPECT_EQ(Lines(buffer), std::vector<std::string>{"None"}) << code;
    EXPECT_FALSE(testing::Exists("FILE_ID.DIZ")) << code;
  }
  // The one it wrote, after it ended with 0, is read.
  host.exit_code = 0;
  DescriptionBuffer buffer;
  EXPECT_EQ(ExtractDescription(area.path() + "/", "A.ZIP", "A.ZIP", ExtractSettings{"None", ""}, &buffer),
            Extraction::kDescribed);
  EXPECT_EQ(Lines(buffer), std::vector<std::string>{"PLANTED"});
  testing::PassThroughHost::Uninstall();
}

}  // namespace
}  // namespace diz
