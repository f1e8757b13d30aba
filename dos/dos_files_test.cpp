/*
 * Runs the operations by DOS name on real files in temporary directories and compares the returned
 * code with what is on disk afterwards: which names are left, what they hold and, for a replaced
 * listing, its permission bits. The larger tests are tables of cases. Plant or PlantLink sets up
 * the names, one operation runs, and the checks then read the directory directly, so that a wrong
 * spelling or a followed link shows as a wrong file. One test also counts the opens that reach the
 * host.
 */
#include "dos/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/passthrough_host.h"
#include "tests/support/support.h"

namespace diz {
namespace {

// Drops the file type bits, so that the result compares directly with a mode such as 0640. The
// struct starts zeroed: a failed stat gives 0, which none of the expected modes is.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ReplaceByName, OneRenameOntoTheHostFileWithItsPermissions) {
  struct Case {
    const char* what;
    // With nullptr no listing is planted, and the rename has no permissions to carry over.
    const char* target_host_name;  // the listing as it stands on disk, or nullptr
    mode_t target_mode;
    int code;
    // nullptr where the replacement is refused. The checks then read the old listing by
    // target_host_name, so such a case must name one.
    const char* listing_after;  // host name holding the new text
  } cases[] = {
      {"upper case", "FILES.BBS", 0640, 0, "FILES.BBS"},
      {"lower case on disk", "files.bbs", 0604, 0, "files.bbs"},
      {"missing: the copy takes the name", nullptr, 0, 0, "FILES.BBS"},
      {"read-only: left alone", "FILES.BBS", 0444, 5, nullptr},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    if (c.target_host_name) testing::WriteFile(dir / c.target_host_name, "old", c.target_mode);
    // The copy is in lower case on disk but asked for as FILES.NEW, so the source name has to be
    // matched too. Its mode 0600 differs from every target mode in the table: a forgotten
    // SetPermissions would show.
    testing::WriteFile(dir / "files.new", "new", 0600);
    EXPECT_EQ(ReplaceByName(dir / "FILES.NEW", dir / "FILES.BBS"), c.code) << c.what;
    if (c.listing_after) {
      EXPECT_EQ(testing::ReadFile(dir / c.listing_after), "new") << c.what;
      EXPECT_FALSE(testing::Exists(dir / "files.new")) << c.what;
      if (c.target_host_name) {
        EXPECT_EQ(ModeOf(dir / c.listing_after), c.target_mode) << c.what;
      }
      // One name left means that the rename landed on the existing host file. With files.bbs on
      // disk, a rename to FILES.BBS as given would leave two listings.
      EXPECT_EQ(testing::ListDir(dir.path()).size(), 1u) << c.what;
    } else {
      // A refusal comes before SetPermissions and Rename, so both files keep their text.
      EXPECT_EQ(testing::ReadFile(dir / c.target_host_name), "old") << c.what;
      EXPECT_EQ(testing::ReadFile(dir / "files.new"), "new") << c.what;
    }
  }
}

// A link owned by nobody, as a user who can write the directory plants it.
void PlantLink(const std::string& target, const std::string& at, bool own) {
  // A failed ASSERT returns from this helper only; the calling test goes on and fails at its own
  // checks.
  ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0);
  if (!own) {
    // lchown changes the link itself, where chown would change the file it leads to. Only root may
    // do this, hence the skip in the test below.
    ASSERT_EQ(lchown(at.c_str(), 65534, 65534), 0);
  }
}

TEST(HostFileOf, TrustedLinksLeadToTheirRegularFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link another owner";
  // The links are followed one at a time. For our link to their link, FILES.BBS passes as trusted
  // and leads to HOP; HOP is then looked at in its turn, is not trusted, and the answer is 5
  // although real/LIST is a regular file.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, bool>> links;  // FILES.BBS first: target, owned by us
    int code;
    const char* file;  // the host file the name stands for
  } cases[] = {
      {"a plain file", {}, 0, "FILES.BBS"},
      {"our link to a file", {{"real/LIST", true}}, 0, "real/LIST"},
      {"a link of another owner", {{"real/LIST", false}}, 5, nullptr},
      {"our link to their link", {{"HOP", true}, {"real/LIST", false}}, 5, nullptr},
      {"our link to our link", {{"HOP", true}, {"real/LIST", true}}, 0, "real/LIST"},
      {"dangling", {{"real/GONE", true}}, 5, nullptr},
      {"to a directory", {{"real", true}}, 5, nullptr},
      {"to a device", {{"/dev/null", true}}, 5, nullptr},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    mkdir((dir / "real").c_str(), 0755);
    testing::WriteFile(dir / "real/LIST", "list");
    // The first link of a case is planted as FILES.BBS and the second as HOP, so a case can have
    // two links at the most.
    const char* names[] = {"FILES.BBS", "HOP"};
    if (c.links.empty()) testing::WriteFile(dir / "FILES.BBS", "list");
    for (std::size_t i = 0; i < c.links.size(); ++i) {
      // /dev/null is used as it stands; the other targets get the test directory in front, so the
      // path HostFileOf reports can be compared with dir / c.file.
      const std::string target = c.links[i].first[0] == '/' ? c.links[i].first : dir / c.links[i].first;
      PlantLink(target, dir / names[i], c.links[i].second);
    }
    std::string file;
    EXPECT_EQ(HostFileOf(dir / "FILES.BBS", LinkRule::kTrusted, &file), c.code) << c.what;
    if (c.file != nullptr) {
      EXPECT_EQ(file, dir / c.file) << c.what;
    }
    std::unique_ptr<File> opened;
    // Appending opens the name as given first and comes to the link rule only when that fails,
    // another way than HostFileOf's, yet the code must be the same. Nothing is written, so
    // real/LIST must still read "list".
    EXPECT_EQ(OpenByName(dir / "FILES.BBS", OpenMode::kAppend, LinkRule::kTrusted, &opened), c.code) << c.what;
    opened.reset();
    EXPECT_EQ(testing::ReadFile(dir / "real/LIST"), "list") << c.what;
  }
}

TEST(HostFileOf, ANameNeverFollowedLosesItsLink) {
  testing::TempDir dir;
  testing::WriteFile(dir / "outside", "keep", 0444);
  ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "FILES.NEW").c_str()), 0);
  std::unique_ptr<File> file;
  // Creating goes through HostFileOf, which deletes the link under kNever before the open. Without
  // that step the open, which refuses links, would fail on the name.
  ASSERT_EQ(OpenByName(dir / "FILES.NEW", OpenMode::kCreate, LinkRule::kNever, &file), 0);
  ASSERT_EQ(file->Write("copy", 4), 0);
  file.reset();
  EXPECT_EQ(testing::ReadFile(dir / "outside"), "keep");
  EXPECT_EQ(testing::ReadFile(dir / "FILES.NEW"), "copy");
  struct stat st {};
  // lstat looks at the name itself; stat would report a regular file even if the link were still
  // there.
  ASSERT_EQ(lstat((dir / "FILES.NEW").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  // A link to a read-only file is itself no read-only file: it can go.
  ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "FILE_ID.DIZ").c_str()), 0);
  EXPECT_EQ(DeleteByName(dir / "FILE_ID.DIZ"), 0);
  EXPECT_FALSE(testing::Exists(dir / "FILE_ID.DIZ"));
  EXPECT_TRUE(testing::Exists(dir / "outside"));
}

// What a directory holds, one entry a name: "=text" a regular file (":" in
// place of "=": read-only), "->target" a link, "|" a FIFO, "/" a directory.
void Plant(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, what] : files) {
    const std::string path = dir + "/" + name;
    // Stays 0 for a regular file, so the check at the end of the loop covers only the calls for
    // links, FIFOs and directories.
    int made = 0;
    if (what[0] == '=' || what[0] == ':') testing::WriteFile(path, what.substr(1), what[0] == '=' ? 0644 : 0444);
    // The target is relative to the link's own directory and need not exist yet, so a case may
    // list a link before the file it leads to.
    if (what[0] == '-') made = symlink(what.substr(2).c_str(), path.c_str());
    if (what[0] == '|') made = mkfifo(path.c_str(), 0644);
    if (what[0] == '/') made = mkdir(path.c_str(), 0755);
    ASSERT_EQ(made, 0) << name;
  }
}

// The name as given is tried before any other spelling; whatever way is
// taken, a name that is a link or a FIFO gets the same answer as before
// the shortcut, and nothing waits.
TEST(OpenByName, TheNameAsGivenFirstThenTheRules) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    const char* asked;
    OpenMode mode;
    LinkRule links;
    // For the lower-case link the first open finds no FILE_ID.DIZ, the other spelling turns out to
    // be a link, kNever deletes it, and the second open finds nothing: kFileNotFound, with only
    // target left.
    int code;
    // Empty where the open fails, since it is compared in those cases too.
    const char* read;  // what the open file holds
    // Compared as a whole list, so the order counts: capitals come before lower case.
    std::vector<std::string> left;  // the directory afterwards
  } cases[] = {
      {"exact and lower case: the exact one", {{"FILE_ID.DIZ", "=exact"}, {"file_id.diz", "=lower"}},
       "FILE_ID.DIZ", OpenMode::kRead, LinkRule::kNever, kOk, "exact", {"FILE_ID.DIZ", "file_id.diz"}},
      {"lower case only", {{"file_id.diz", "=lower"}}, "FILE_ID.DIZ", OpenMode::kRead, LinkRule::kNever, kOk, "lower",
       {"file_id.diz"}},
      {"mixed case only", {{"File_Id.Diz", "=mixed"}}, "FILE_ID.DIZ", OpenMode::kRead, LinkRule::kNever, kOk, "mixed",
       {"File_Id.Diz"}},
      {"an exact link is removed, not followed, and no other spelling is taken",
       {{"FILE_ID.DIZ", "->target"}, {"target", "=secret"}, {"file_id.diz", "=lower"}}, "FILE_ID.DIZ", OpenMode::kRead,
       LinkRule::kNever, kFileNotFound, "", {"file_id.diz", "target"}},
      {"a lower-case link is removed", {{"file_id.diz", "->target"}, {"target", "=secret"}}, "FILE_ID.DIZ", OpenMode::kRead,
       LinkRule::kNever, kFileNotFound, "", {"target"}},
      {"a dangling exact link stands for itself", {{"FILE_ID.DIZ", "->nowhere"}, {"file_id.diz", "=lower"}},
       "FILE_ID.DIZ", OpenMode::kRead, LinkRule::kFollow, kFileNotFound, "", {"FILE_ID.DIZ", "file_id.diz"}},
      {"a followed link", {{"GAME.ZIP", "->target"}, {"target", "=data"}}, "GAME.ZIP", OpenMode::kRead, LinkRule::kFollow,
       kOk, "data", {"GAME.ZIP", "target"}},
      {"a followed link in lower case", {{"game.zip", "->target"}, {"target", "=data"}}, "GAME.ZIP", OpenMode::kRead,
       LinkRule::kFollow, kOk, "data", {"game.zip", "target"}},
      {"an exact FIFO", {{"FILE_ID.DIZ", "|"}, {"file_id.diz", "=lower"}}, "FILE_ID.DIZ", OpenMode::kRead, LinkRule::kNever,
       kAccessDenied, "", {"FILE_ID.DIZ", "file_id.diz"}},
      {"a followed FIFO", {{"GAME.ZIP", "|"}}, "GAME.ZIP", OpenMode::kRead, LinkRule::kFollow, kAccessDenied, "",
       {"GAME.ZIP"}},
      {"a lower-case FIFO is no file", {{"file_id.diz", "|"}}, "FILE_ID.DIZ", OpenMode::kRead, LinkRule::kNever, kFileNotFound,
       "", {"file_id.diz"}},
      {"a directory", {{"FILE_ID.DIZ", "/"}}, "FILE_ID.DIZ", OpenMode::kRead, LinkRule::kNever, kAccessDenied, "",
       {"FILE_ID.DIZ"}},
      {"appending to a read-only file", {{"FILES.BBS", ":list"}}, "FILES.BBS", OpenMode::kAppend, LinkRule::kTrusted,
       kAccessDenied, "", {"FILES.BBS"}},
      {"appending in lower case", {{"files.bbs", "=list"}}, "FILES.BBS", OpenMode::kAppend, LinkRule::kTrusted, kOk, "list",
       {"files.bbs"}},
      {"nothing of that name", {{"other", "=x"}}, "FILE_ID.DIZ", OpenMode::kRead, LinkRule::kNever, kFileNotFound, "",
       {"other"}},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    Plant(dir.path(), c.files);
    const std::string asked = dir / c.asked;
    std::unique_ptr<File> file;
    // No planted text is 99 bytes long, so a successful open that left the size unset would fail
    // the comparison below.
    std::uint64_t size = 99;
    const int code = OpenByName(asked, c.mode, c.links, &file, &size);
    EXPECT_EQ(code, c.code) << c.what;
    std::string held;
    if (code != kOk) {
      EXPECT_EQ(file, nullptr) << c.what;
    } else if (file != nullptr) {
      // Larger than any text in the table, so one read from offset 0 gets the whole file.
      char buffer[64];
      std::size_t got = 0;
      EXPECT_EQ(file->Read(0, buffer, sizeof buffer, &got), kOk) << c.what;
      held.assign(buffer, got);
      EXPECT_EQ(size, held.size()) << c.what;
      file.reset();
    }
    EXPECT_EQ(held, c.read) << c.what;
    EXPECT_EQ(testing::ListDir(dir.path()), c.left) << c.what;
    for (const auto& [name, what] : c.files) {
      // Files the links lead to are checked as well. A name that is gone is skipped here, as the
      // comparison with left has already judged it.
      if ((what[0] == '=' || what[0] == ':') && testing::Exists(dir / name)) {
        EXPECT_EQ(testing::ReadFile(dir / name), what.substr(1)) << c.what << ": " << name;
      }
    }
  }
}

// Counts the opens that reach the host.
class OpenCountingHost : public testing::PassThroughHost {
 public:
  int Open(const std::string& p, OpenMode m, Links l, std::unique_ptr<File>* f) override {
    // Counted before the call is passed on, so that refused opens count too.
    ++opens;
    return real().Open(p, m, l, f);
  }
  int opens = 0;
};

// A name that is refused as it is (a FIFO, a device, a directory) is
// refused whatever the way: it is not opened a second time.
TEST(OpenByName, ANameRefusedAsItIsIsOpenedOnce) {
  testing::TempDir dir;
  ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((dir / "DIR").c_str(), 0755), 0);
  for (const char* name : {"FIFO", "DIR"}) {
    for (LinkRule links : {LinkRule::kFollow, LinkRule::kTrusted, LinkRule::kNever}) {
      for (OpenMode mode : {OpenMode::kRead, OpenMode::kAppend}) {
        // A new host for each combination, so its count starts at 0.
        OpenCountingHost host;
        host.Install();
        std::unique_ptr<File> file;
        // The first open fails with something other than kFileNotFound and the name is no link, so
        // OpenByName returns that code at once. kCreate is not among the modes because it never
        // tries the name as given first.
        EXPECT_EQ(OpenByName(dir / name, mode, links, &file), kAccessDenied) << name;
        // Taken out while the object is still alive, as it is destroyed at the end of this round.
        testing::PassThroughHost::Uninstall();
        EXPECT_EQ(host.opens, 1) << name;
      }
    }
  }
}

TEST(DeleteByName, TheNameAsGivenFirstThenAnotherSpelling) {
  // Another spelling is tried only after kFileNotFound. With a read-only FILE_ID.DIZ beside a
  // writable file_id.diz, the first delete answers kAccessDenied and the second file must stay.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    int code;
    std::vector<std::string> left;
  } cases[] = {
      {"exact and lower case: the exact one goes", {{"FILE_ID.DIZ", "=a"}, {"file_id.diz", "=b"}}, kOk,
       {"file_id.diz"}},
      {"lower case only", {{"file_id.diz", "=b"}}, kOk, {}},
      {"two other spellings: the lower-case one goes", {{"File_Id.Diz", "=a"}, {"file_id.diz", "=b"}}, kOk,
       {"File_Id.Diz"}},
      {"mixed case only", {{"File_Id.Diz", "=a"}}, kOk, {}},
      {"a link goes, not what it leads to", {{"FILE_ID.DIZ", "->target"}, {"target", ":t"}}, kOk, {"target"}},
      {"a dangling link goes", {{"FILE_ID.DIZ", "->nowhere"}}, kOk, {}},
      {"a FIFO goes", {{"FILE_ID.DIZ", "|"}}, kOk, {}},
      {"read-only stays", {{"FILE_ID.DIZ", ":a"}, {"file_id.diz", "=b"}}, kAccessDenied,
       {"FILE_ID.DIZ", "file_id.diz"}},
      {"read-only in lower case stays", {{"file_id.diz", ":b"}}, kAccessDenied, {"file_id.diz"}},
      {"a directory stays", {{"FILE_ID.DIZ", "/"}}, kAccessDenied, {"FILE_ID.DIZ"}},
      {"nothing to delete", {{"other", "=x"}}, kFileNotFound, {"other"}},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    Plant(dir.path(), c.files);
    // Called without the second argument, so the default kRefuse applies and read-only files stay.
    EXPECT_EQ(DeleteByName(dir / "FILE_ID.DIZ"), c.code) << c.what;
    EXPECT_EQ(testing::ListDir(dir.path()), c.left) << c.what;
  }
  testing::TempDir dir;
  // A missing directory gives kPathNotFound, not kFileNotFound, so the code comes back without a
  // search for another spelling.
  EXPECT_EQ(DeleteByName(dir / "missing/FILE_ID.DIZ"), kPathNotFound);
}

}  // namespace
}  // namespace diz
