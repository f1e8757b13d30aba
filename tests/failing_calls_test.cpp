// Every host call failing in turn: a gleano run and kesto runs with
// CLEANUP over a small area (with its listing, and without one), made in
// this process once for every primitive and every k, with the k-th call of
// that primitive failing. Each run must end as the programs say they end
// (their own message, or the runtime-error stop with the failing call's
// code), leave FILES.BBS as it was or with whole entries added (cleaned,
// when the clean-up got through), never leave FILES.NEW as the only
// listing, and write nowhere but in the area and the current directory.
// Kesto runs with REDESCRIBE as well, which then also describes NEW.ZIP's
// fallback entry in the same rewrite. Then a kesto run with REDESCRIBE
// interrupted before each call in turn.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "collector/gleano.h"
#include "dos/dos_names.h"
#include "dos/io_status.h"
#include "dos/runtime_error.h"
#include "importer/kesto.h"
#include "tests/support/failing_host.h"
#include "tests/support/support.h"
#include "tests/support/test_archives.h"

namespace diz::testing {
namespace {

struct Stopped {
  int code;
};

// The runs: gleano, kesto on the area, kesto on the area without a
// listing, which it creates, and kesto with REDESCRIBE on the area whose
// listing has fallback entries for NEW.ZIP and BARE.ZIP.
enum class Program { kGleano, kKesto, kKestoNoListing, kKestoRedescribe };

// Each primitive, and the code its failing call returns.
struct Row {
  Primitive primitive;
  int code;
};

constexpr Row kRows[] = {
    {Primitive::kOpen, kAccessDenied},       {Primitive::kRead, kReadFault},
    {Primitive::kWrite, kDiskFull},          {Primitive::kSize, kGeneralFailure},
    {Primitive::kTruncate, kGeneralFailure},
    {Primitive::kSync, kWriteFault},         {Primitive::kClose, kGeneralFailure},
    {Primitive::kDelete, kAccessDenied},     {Primitive::kRename, kAccessDenied},
    {Primitive::kSetPermissions, kAccessDenied}, {Primitive::kRun, kNotEnoughMemory},
    {Primitive::kLockDirectory, kAccessDenied},
    {Primitive::kRunInChild, kNotEnoughMemory},
};

// Whether the failed call must stop the run with the runtime error. A
// failed read, write, sync or close of a text file does. Opens, deletes,
// renames, permission changes, runs and locks leave their code to be tested, and so do the archive
// probe and the append's look at the end of the listing and its cut of
// the end mark, which are part of its open: the run goes on (a run that
// cannot lock goes on unlocked).
bool MustStop(Primitive p, const FailedCall& call, const std::string& area) {
  const bool probe = call.mode == OpenMode::kRead && call.path.starts_with(area + "/") &&
                     !call.path.ends_with("/FILES.BBS");
  // The work-place check is as much part of a test as the probe: its
  // file's write, sync and close fail the check.
  if (call.path.starts_with(".diztools-check.")) return false;
  switch (p) {
    case Primitive::kRead: return !probe && call.mode == OpenMode::kRead;
    case Primitive::kClose: return !probe;
    case Primitive::kTruncate: return call.mode != OpenMode::kAppend;
    case Primitive::kWrite:
    case Primitive::kSync: return true;
    default: return false;
  }
}

// Behind the end mark, text longer than an entry: the first append cuts it
// off when it closes the listing.
const std::string kText = "-- Area one --\r\n"
                          "OLD.ZIP      An old file\r\n" +
                          std::string(34, ' ') + "with two lines\r\n"
                          "GONE.ZIP     A file that is gone\r\n";
const std::string kListing = kText + "\x1AGHOST.ZIP    behind the end mark\r\n";
const std::string kCleaned = "-- Area one --\r\n"
                             "OLD.ZIP      An old file\r\n" +
                             std::string(34, ' ') + "with two lines\r\n";
const std::string kConfig = "CLEANUP\r\nEXCLUDE FILES.BBS\r\nMISSINGTXT None\r\n";
const std::string kFallbacks = "NEW.ZIP      None\r\nBARE.ZIP     None\r\n";
const std::string kDescribed = "NEW.ZIP      New one\r\n" + std::string(34, ' ') + "line two\r\n";
const std::string kGone = "GONE.ZIP     A file that is gone\r\n";
const std::string kDescription = "New one\r\nline two\r\n";

// Whole entries each file may get: with its description, or with the
// fallback when its extraction failed. A listed file counts as new when
// its lookup cannot open the listing.
const std::vector<std::vector<std::string>> kEntries = {
    {"BARE.ZIP     None\r\n"},
    {"NEW.ZIP      New one\r\n" + std::string(34, ' ') + "line two\r\n", "NEW.ZIP      None\r\n"},
    {"OLD.ZIP      None\r\n"},
};

// The texts base + whole entries, in order, any of them left out.
std::set<std::string> WithEntries(const std::string& base) {
  std::set<std::string> texts = {base};
  for (const std::vector<std::string>& variants : kEntries) {
    std::set<std::string> more = texts;
    for (const std::string& text : texts)
      for (const std::string& entry : variants) more.insert(text + entry);
    texts = std::move(more);
  }
  return texts;
}

// What the REDESCRIBE pass's one rewrite may make of a listing: the
// clean-up's copy, with any of the fallback entries of NEW.ZIP described
// (its extraction may fail); the end mark and what is behind it go.
std::set<std::string> Rewrites(std::string text) {
  text = text.substr(0, text.find('\x1A'));
  const std::size_t gone = text.find(kGone);
  if (gone != std::string::npos) text.erase(gone, kGone.size());
  std::set<std::string> texts = {""};
  const std::string fallback = "NEW.ZIP      None\r\n";
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(fallback, at)) != std::string::npos; at = found + fallback.size()) {
    std::set<std::string> more;
    for (const std::string& t : texts) {
      more.insert(t + text.substr(at, found - at) + fallback);
      more.insert(t + text.substr(at, found - at) + kDescribed);
    }
    texts = std::move(more);
  }
  std::set<std::string> whole;
  for (const std::string& t : texts) whole.insert(t + text.substr(at));
  return whole;
}

// Every report a whole gleano run can write.
std::vector<std::string> WholeReports(const std::string& mask) {
  const std::string head = "\r\nExtract of: " + mask + "\r\n\r\n";
  const std::string not_found = ReportEntry("BARE.ZIP", {"* FILE_ID.DIZ NOT FOUND *"});
  const std::string old_one = ReportEntry("OLD.ZIP", {"* FILE_ID.DIZ NOT FOUND *"});
  return {head + not_found + ReportEntry("NEW.ZIP", {"New one", "line two"}) + old_one,
          head + not_found + ReportEntry("NEW.ZIP", {"* FILE_ID.DIZ NOT FOUND *"}) + old_one};
}

class FailingCallsTest : public ::testing::TestWithParam<std::tuple<Program, Row>> {
 protected:
  void SetUp() override {
    zip_ = MakeArchive(Layout::kZipStored, {{"FILE_ID.DIZ", kDescription}});
    bare_ = MakeArchive(Layout::kZipStored, {{"README", "no description\r\n"}});
    cwd_ = std::filesystem::current_path().string();
    // The stand-in runs in a child of the program where the interpreter is
    // /bin/sh; with another one the interpreter is run.
    if (std::get<1>(GetParam()).primitive == Primitive::kRun)
      ::setenv("COMSPEC", "/bin/bash", 1);
    else
      ::unsetenv("COMSPEC");
  }
  void TearDown() override {
    std::filesystem::current_path(cwd_);
    SetRuntimeErrorHandler(nullptr);
    ::unsetenv("COMSPEC");
  }

  // A fresh installation, area and current directory for one run.
  void Prepare(const TempDir& root, Program program) {
    for (const char* sub : {"bin", "libexec", "area", "work"}) ::mkdir((root / sub).c_str(), 0755);
    std::filesystem::create_directory_symlink(LibexecDir(), root / "libexec/diztools");
    const bool redescribe = program == Program::kKestoRedescribe;
    WriteFile(root / "bin/KESTO.CFG", kConfig + (redescribe ? "REDESCRIBE\r\n" : ""));
    if (redescribe) WriteFile(root / "area/FILES.BBS", kText + kFallbacks + kListing.substr(kText.size()), 0640);
    else if (program != Program::kKestoNoListing) WriteFile(root / "area/FILES.BBS", kListing, 0640);
    WriteFile(root / "area/OLD.ZIP", "not an archive");
    WriteFile(root / "area/NEW.ZIP", zip_);
    WriteFile(root / "area/BARE.ZIP", bare_);
  }

  std::string zip_, bare_, cwd_;
};

TEST_P(FailingCallsTest, EveryCallFailingInTurn) {
  const Program program = std::get<0>(GetParam());
  const bool kesto = program != Program::kGleano;
  const Row row = std::get<1>(GetParam());
  const char* name = PrimitiveName(row.primitive);
  int k = 1;
  for (;; ++k) {
    ASSERT_LT(k, 500) << "no end to the calls";
    TempDir root;
    Prepare(root, program);
    const std::string area = root / "area";
    const std::string mask = area + "/*.*";
    std::filesystem::current_path(root / "work");
    IoStatus = 0;
    SetRuntimeErrorHandler([](int code, ErrorSite) { throw Stopped{code}; });

    FailingHost host(row.primitive, k, row.code);
    host.program_path = root / (kesto ? "bin/kesto" : "bin/gleano");
    enum { kReturned, kStopped, kExited } ending = kReturned;
    int code = 0;
    try {
      code = kesto ? RunImporter({area}) : RunCollector({mask});
    } catch (const Stopped& s) {
      ending = kStopped;
      code = s.code;
    } catch (const ExitCalled& e) {
      ending = kExited;
      code = e.code;
    }
    SetRuntimeErrorHandler(nullptr);
    std::filesystem::current_path(cwd_);
    const std::string at = std::string(name) + " call " + std::to_string(k) + " failing";
    const std::string out = host.out;

    // How it ended.
    EXPECT_NE(ending, kExited) << at << ": the program ended itself in the middle";
    const bool must_stop = host.failed() && MustStop(row.primitive, host.failed_call(), area);
    EXPECT_EQ(ending == kStopped, must_stop)
        << at << " on " << host.failed_call().path << ": " << (must_stop ? "no stop" : "a stop") << "\n" << out;
    if (ending == kStopped) {
      EXPECT_EQ(code, row.code) << at << ": the stop carries another code";
    } else if (ending == kReturned) {
      // A run that did its work ends with 0; one that could not, after its
      // message, with 1.
      std::vector<std::string> done, failed;
      if (kesto) {
        done = {"\xFE Done\r\n"};
        if (row.primitive == Primitive::kOpen)
          failed = {"Could not open " + root.path() + "/bin/KESTO.CFG\r\n", "\xFE Unable to create FILES.BBS ?\r\n"};
      } else {
        done = {"\xFE GLEANO.TXT was created\r\n"};
        if (row.primitive == Primitive::kOpen) failed = {"\xFE Could not create GLEANO.TXT\r\n"};
      }
      // The check that the current directory takes a new file (its file
      // made, written, synced, closed and removed), and the removal of the
      // work file before each extraction.
      if (row.primitive == Primitive::kOpen || row.primitive == Primitive::kWrite ||
          row.primitive == Primitive::kSync || row.primitive == Primitive::kClose ||
          row.primitive == Primitive::kDelete)
        failed.push_back("\xFE Cannot write FILE_ID.DIZ in the current directory\r\n");
      auto ends_with_one = [&out](const std::vector<std::string>& ends) {
        return std::any_of(ends.begin(), ends.end(), [&out](const std::string& end) { return out.ends_with(end); });
      };
      EXPECT_TRUE(code == 0 ? ends_with_one(done) : code == 1 && ends_with_one(failed)) << at << ": " << code << "\n" << out;
    }

    // The listing: as before, or with whole entries, cleaned or not.
    std::set<std::string> allowed = WithEntries(kText);
    allowed.insert(kListing);
    for (const std::string& text : WithEntries(kCleaned)) allowed.insert(text);
    if (program == Program::kKestoNoListing) allowed = WithEntries("");
    if (program == Program::kKestoRedescribe) {
      // The import's entries (a listed file counts as new when its lookup
      // cannot open the listing), then the rewrite of any of those.
      const std::string listing = kText + kFallbacks + kListing.substr(kText.size());
      allowed = WithEntries(kText + kFallbacks);
      allowed.insert(listing);
      std::set<std::string> rewritten = Rewrites(listing);
      for (const std::string& text : allowed)
        for (const std::string& r : Rewrites(text)) rewritten.insert(r);
      allowed.insert(rewritten.begin(), rewritten.end());
    }
    if (program != Program::kKestoNoListing || Exists(area + "/FILES.BBS")) {
      const std::string listing = ReadFile(area + "/FILES.BBS");
      EXPECT_TRUE(allowed.count(listing) == 1) << at << ": the listing is\n" << listing << "\nafter\n" << out;
    }
    EXPECT_TRUE(!Exists(area + "/FILES.NEW") || Exists(area + "/FILES.BBS")) << at;

    if (program == Program::kGleano && Exists(root / "work/GLEANO.TXT")) {
      const std::string report = ReadFile(root / "work/GLEANO.TXT");
      bool prefix = false;
      for (const std::string& whole : WholeReports(mask)) prefix = prefix || whole.starts_with(report);
      EXPECT_TRUE(prefix) << at << ": the report is\n" << report;
    }

    // Nothing written elsewhere.
    for (const std::string& path : host.changed)
      EXPECT_TRUE(path.find('/') == std::string::npos || path.starts_with(area + "/")) << at << ": " << path;
    EXPECT_EQ(ReadFile(root / "bin/KESTO.CFG"), kConfig + (program == Program::kKestoRedescribe ? "REDESCRIBE\r\n" : ""))
        << at;
    EXPECT_EQ(ListDir(root / "bin"), std::vector<std::string>{"KESTO.CFG"}) << at;
    EXPECT_EQ(ListDir(root.path()), (std::vector<std::string>{"area", "bin", "libexec", "work"})) << at;
    for (const std::string& left : ListDir(root / "work")) {
      // The work-place check's file stays only when its delete failed.
      const bool check_file = left.starts_with(".diztools-check.") && row.primitive == Primitive::kDelete;
      EXPECT_TRUE(left == "GLEANO.TXT" || left == "FILE_ID.DIZ" || check_file) << at << ": " << left;
    }

    if (!host.failed()) break;  // the k-th call never came
    if (::testing::Test::HasFailure()) break;
  }
  // Every primitive is met, but those a run never needs: gleano changes no
  // listing, a new listing has no end mark to cut, and the REDESCRIBE run
  // appends nothing.
  bool needed = true;
  if (row.primitive == Primitive::kTruncate) needed = program == Program::kKesto;
  if (row.primitive == Primitive::kSync || row.primitive == Primitive::kRename ||
      row.primitive == Primitive::kSetPermissions)
    needed = kesto;
  if (needed) {
    EXPECT_GT(k, 1) << name << " was never called";
  }
  RecordProperty("calls", k - 1);
}

std::string ParamName(const ::testing::TestParamInfo<std::tuple<Program, Row>>& info) {
  const Program program = std::get<0>(info.param);
  const char* names[] = {"Gleano", "Kesto", "KestoNoListing", "KestoRedescribe"};
  return std::string(names[static_cast<int>(program)]) +
         PrimitiveName(std::get<1>(info.param).primitive);
}

INSTANTIATE_TEST_SUITE_P(All, FailingCallsTest,
                         ::testing::Combine(::testing::Values(Program::kGleano, Program::kKesto, Program::kKestoNoListing,
                                                              Program::kKestoRedescribe),
                                            ::testing::ValuesIn(kRows)),
                         ParamName);

// A kesto run with REDESCRIBE ended before each of its calls in turn, as
// Ctrl-C or a crash would end it there: the import appends the entry of
// NEW.ZIP, then the pass gives OLD.ZIP its description (and, with CLEANUP,
// drops GONE.ZIP) in one rewrite. The listing is always one of the three
// it goes through, never a mix, with at most a FILES.NEW beside it.
class InterruptedRunsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    cwd_ = std::filesystem::current_path().string();
    ::unsetenv("COMSPEC");
  }
  void TearDown() override {
    std::filesystem::current_path(cwd_);
    SetRuntimeErrorHandler(nullptr);
  }
  std::string cwd_;
};

TEST_P(InterruptedRunsTest, CtrlCBeforeEveryCall) {
  const bool cleanup = GetParam();
  const std::string config = std::string(cleanup ? "CLEANUP\r\n" : "") +
                             "REDESCRIBE\r\nEXCLUDE FILES.BBS\r\nEXCLUDE FILES.NEW\r\nMISSINGTXT None\r\n";
  const std::string head = "-- Area one --\r\n";
  const std::string gone = "GONE.ZIP     A file that is gone\r\n";
  const std::string bare = "BARE.ZIP     None\r\n";
  const std::string added = "NEW.ZIP      New one\r\n" + std::string(34, ' ') + "line two\r\n";
  const std::string before = head + "OLD.ZIP      None\r\n" + gone + bare;
  const std::string imported = before + added;
  const std::string rewritten = head + "OLD.ZIP      Old one\r\n" + std::string(34, ' ') + "now described\r\n" +
                                (cleanup ? "" : gone) + bare + added;
  const std::vector<std::string> area_files = {"BARE.ZIP", "FILES.BBS", "NEW.ZIP", "OLD.ZIP"};
  int k = 1;
  for (;; ++k) {
    ASSERT_LT(k, 1000) << "no end to the calls";
    TempDir root;
    for (const char* sub : {"bin", "libexec", "area", "work"}) ::mkdir((root / sub).c_str(), 0755);
    std::filesystem::create_directory_symlink(LibexecDir(), root / "libexec/diztools");
    WriteFile(root / "bin/KESTO.CFG", config);
    const std::string area = root / "area";
    WriteFile(area + "/FILES.BBS", before, 0640);
    WriteFile(area + "/OLD.ZIP", MakeArchive(Layout::kZipStored, {{"FILE_ID.DIZ", "Old one\r\nnow described\r\n"}}));
    WriteFile(area + "/NEW.ZIP", MakeArchive(Layout::kZipStored, {{"FILE_ID.DIZ", "New one\r\nline two\r\n"}}));
    WriteFile(area + "/BARE.ZIP", MakeArchive(Layout::kZipStored, {{"README", "no description\r\n"}}));
    std::filesystem::current_path(root / "work");
    IoStatus = 0;
    SetRuntimeErrorHandler([](int code, ErrorSite) { throw Stopped{code}; });

    FailingHost host(InterruptAt{k});
    host.program_path = root / "bin/kesto";
    int code = -1;
    bool interrupted = false;
    try {
      code = RunImporter({area});
    } catch (const Interrupted&) {
      interrupted = true;
    }
    SetRuntimeErrorHandler(nullptr);
    std::filesystem::current_path(cwd_);
    const std::string at = "interrupted before call " + std::to_string(k);
    EXPECT_EQ(interrupted, host.interrupted()) << at;

    const std::string listing = ReadFile(area + "/FILES.BBS");
    EXPECT_TRUE(listing == before || listing == imported || listing == rewritten)
        << at << ": the listing is\n" << listing << "\nafter\n" << host.out;
    std::vector<std::string> left = ListDir(area);
    const bool copy_left = std::find(left.begin(), left.end(), "FILES.NEW") != left.end();
    if (copy_left) left.erase(std::find(left.begin(), left.end(), "FILES.NEW"));
    EXPECT_EQ(left, area_files) << at;
    // The copy takes the listing's place whole, or not at all.
    EXPECT_FALSE(copy_left && listing == rewritten) << at;
    // Permissions are the listing's, whichever it is.
    struct stat st {};
    ASSERT_EQ(::stat((area + "/FILES.BBS").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << at;
    for (const std::string& path : host.changed)
      EXPECT_TRUE(path.find('/') == std::string::npos || path.starts_with(area + "/")) << at << ": " << path;

    if (!interrupted) {
      // The k-th call never came: the run was whole.
      EXPECT_EQ(code, 0) << host.out;
      EXPECT_EQ(listing, rewritten);
      EXPECT_FALSE(copy_left);
      EXPECT_TRUE(host.out.ends_with("\xFE Described: OLD.ZIP\r\n" +
                                     std::string(cleanup ? "\xFE Cleaning\r\n\xFE Removed: GONE.ZIP\r\n" : "") +
                                     "\xFE Done\r\n"))
          << host.out;
      break;
    }
    if (::testing::Test::HasFailure()) break;
  }
  RecordProperty("calls", k - 1);
}

INSTANTIATE_TEST_SUITE_P(All, InterruptedRunsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithCleanup" : "Alone");
                         });

}  // namespace
}  // namespace diz::testing
