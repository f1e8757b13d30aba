// The Windows host against the real file system, in a scratch folder.
#include "host/file_system.h"
#include "host/processes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace diz {
namespace {

// Every fixture test works in a real scratch folder that SetUp makes below the temp path and
// TearDown empties and removes. Put plants files there with plain Windows calls and UTF-16 names;
// the tests then go through TheFileSystem() or TheProcesses() with OEM names and compare the
// results with DOS codes. dir_ and oem_dir_ spell the same folder for these two sides, and both
// end in a backslash so that a name can be appended directly.
class WindowsHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_NE(::GetTempPathW(MAX_PATH + 1, temp), 0u);
    // GetTempPathW ends its result with a backslash, so none is added before the name. The process
    // id keeps two runs at the same time apart, but tests within one process share the folder
    // name, so each must leave it empty for the next.
    dir_ = std::wstring(temp) + L"diz-host-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ::CreateDirectoryW(dir_.c_str(), nullptr);
    oem_dir_ = Narrow(dir_);
  }
  void TearDown() override {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((dir_ + L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        // The attributes are reset before the delete because DeleteFileW refuses a read-only file.
        // Only one level is cleared, so a test's subfolder has to be empty for RemoveDirectoryW to
        // take it.
        std::wstring path = dir_ + data.cFileName;
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          ::RemoveDirectoryW(path.c_str());
        else
          ::DeleteFileW(path.c_str());
      } while (::FindNextFileW(find, &data));
      ::FindClose(find);
    }
    ::RemoveDirectoryW(dir_.c_str());
  }

  // The first call has no output buffer and only measures; the second fills a string of that size.
  // The length is passed in, so no closing NUL is counted. A character the OEM code page cannot
  // express becomes "?".
  static std::string Narrow(const std::wstring& w) {
    int n = ::WideCharToMultiByte(CP_OEMCP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, "?", nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_OEMCP, 0, w.data(), static_cast<int>(w.size()), out.data(), n, "?", nullptr);
    return out;
  }

  // The attributes are set only after the file is written and closed, so a read-only file can
  // still get its content. The content ends at the first NUL of bytes. A failed ASSERT here leaves
  // Put alone; the calling test goes on.
  void Put(const std::wstring& name, DWORD attributes = FILE_ATTRIBUTE_NORMAL, const char* bytes = "x") {
    HANDLE h = ::CreateFileW((dir_ + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ::WriteFile(h, bytes, static_cast<DWORD>(std::strlen(bytes)), &n, nullptr);
    ::CloseHandle(h);
    ::SetFileAttributesW((dir_ + name).c_str(), attributes);
  }

  // Sorted, because the order in which a folder search returns names depends on the file system.
  std::vector<std::string> Listed() {
    std::vector<std::string> names;
    EXPECT_EQ(TheFileSystem().List(oem_dir_, &names), kOk);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::wstring dir_;
  std::string oem_dir_;
};

TEST_F(WindowsHostTest, SearchReportsNormalFilesInTheOemCodePage) {
  // The OEM code page is a setting of the system, and the bytes expected below hold for 437 alone.
  ASSERT_EQ(::GetOEMCP(), 437u) << "the expected names are those of code page 437";
  Put(L"NEW.ZIP");
  Put(L"b\u00e4r.zip");              // 0x84 in code page 437
  Put(L"euro\u20ac.zip");            // no such character there
  Put(L"HIDDEN.ZIP", FILE_ATTRIBUTE_HIDDEN);
  Put(L"SYSTEM.ZIP", FILE_ATTRIBUTE_SYSTEM);
  Put(L"READONLY.ZIP", FILE_ATTRIBUTE_READONLY);
  ::CreateDirectoryW((dir_ + L"FOLDER").c_str(), nullptr);
  // Sorting is by byte value, so capitals come before small letters. The read-only file is listed:
  // only hidden and system files and folders are left out.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"NEW.ZIP", "READONLY.ZIP", "b\x84r.zip", "euro?.zip"}));

  // A hidden file is missing from the listing, yet a lookup by its exact name must find it.
  FileInfo hidden = TheFileSystem().Info(oem_dir_ + "HIDDEN.ZIP");
  EXPECT_TRUE(hidden.exists && hidden.is_regular && hidden.hidden);
  FileInfo folder = TheFileSystem().Info(oem_dir_ + "FOLDER");
  EXPECT_TRUE(folder.is_directory && !folder.is_regular);
  // The OEM spelling opens the file, in any case.
  std::unique_ptr<File> file;
  // 0x8E is the capital of 0x84 in code page 437, so this open succeeds only if the name is
  // converted properly and the file system then ignores case.
  ASSERT_EQ(TheFileSystem().Open(oem_dir_ + "B\x8eR.ZIP", OpenMode::kRead, Links::kFollow, &file), kOk);
  EXPECT_EQ(file->Close(), kOk);
}

TEST_F(WindowsHostTest, ReadOnlyAttributeRefusesEveryChange) {
  Put(L"RO.TXT", FILE_ATTRIBUTE_READONLY);
  const std::string path = oem_dir_ + "RO.TXT";
  EXPECT_TRUE(TheFileSystem().Info(path).read_only);
  std::unique_ptr<File> file;
  EXPECT_EQ(TheFileSystem().Open(path, OpenMode::kAppend, Links::kFollow, &file), kAccessDenied);
  EXPECT_EQ(TheFileSystem().Open(path, OpenMode::kCreate, Links::kFollow, &file), kAccessDenied);
  EXPECT_EQ(TheFileSystem().Delete(path), kAccessDenied);
  // The attribute bars changes, not reading.
  ASSERT_EQ(TheFileSystem().Open(path, OpenMode::kRead, Links::kFollow, &file), kOk);
}

TEST_F(WindowsHostTest, ErrorCodesAreTheDosOnes) {
  std::unique_ptr<File> file;
  EXPECT_EQ(TheFileSystem().Open(oem_dir_ + "MISSING.TXT", OpenMode::kRead, Links::kFollow, &file), kFileNotFound);
  // A missing folder on the way gives a different code from a missing file in a folder that
  // exists.
  EXPECT_EQ(TheFileSystem().Open(oem_dir_ + "NODIR\\MISSING.TXT", OpenMode::kRead, Links::kFollow, &file), kPathNotFound);
  EXPECT_EQ(TheFileSystem().Delete(oem_dir_ + "MISSING.TXT"), kFileNotFound);
  FileInfo info;
  EXPECT_EQ(TheFileSystem().Stat(oem_dir_ + "MISSING.TXT", &info), kFileNotFound);
  EXPECT_EQ(TheFileSystem().Stat(oem_dir_ + "NODIR\\MISSING.TXT", &info), kPathNotFound);
  ::CreateDirectoryW((dir_ + L"FOLDER").c_str(), nullptr);
  EXPECT_EQ(TheFileSystem().Open(oem_dir_ + "FOLDER", OpenMode::kRead, Links::kFollow, &file), kAccessDenied);
  EXPECT_EQ(TheFileSystem().Delete(oem_dir_ + "FOLDER"), kAccessDenied);
  std::vector<std::string> names;
  EXPECT_EQ(TheFileSystem().List(oem_dir_ + "NODIR\\", &names), kPathNotFound);
}

// A file another program holds without sharing is refused (5) to an open,
// a create and a delete; a new file of a taken name is 80, a file or a
// folder, so that "taken" stays apart from "denied".
TEST_F(WindowsHostTest, ARefusalIsDeniedAndATakenNameExists) {
  Put(L"BUSY.TXT");
  const std::string busy = oem_dir_ + "BUSY.TXT";
  // Share mode 0 makes other opens for reading, writing or deleting fail with a sharing violation
  // for as long as this handle is open.
  HANDLE held = ::CreateFileW((dir_ + L"BUSY.TXT").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::unique_ptr<File> file;
  EXPECT_EQ(TheFileSystem().Open(busy, OpenMode::kRead, Links::kFollow, &file), kAccessDenied);
  EXPECT_EQ(TheFileSystem().Open(busy, OpenMode::kAppend, Links::kFollow, &file), kAccessDenied);
  EXPECT_EQ(TheFileSystem().Open(busy, OpenMode::kCreate, Links::kFollow, &file), kAccessDenied);
  EXPECT_EQ(TheFileSystem().Delete(busy), kAccessDenied);
  // With kCreateNew the taken name decides, even while the file is held and any other open would
  // be denied.
  EXPECT_EQ(TheFileSystem().Open(busy, OpenMode::kCreateNew, Links::kRefuse, &file), kFileExists);
  ::CloseHandle(held);
  ::CreateDirectoryW((dir_ + L"FOLDER").c_str(), nullptr);
  EXPECT_EQ(TheFileSystem().Open(oem_dir_ + "FOLDER", OpenMode::kCreateNew, Links::kRefuse, &file), kFileExists);
  ASSERT_EQ(TheFileSystem().Open(oem_dir_ + "NEW.TXT", OpenMode::kCreateNew, Links::kRefuse, &file), kOk);
  EXPECT_EQ(file->Close(), kOk);
  EXPECT_EQ(TheFileSystem().Open(oem_dir_ + "NEW.TXT", OpenMode::kCreateNew, Links::kRefuse, &file), kFileExists);
}

// The member file replaces what has its name, a read-only file too, and
// leaves no temporary file behind.
TEST_F(WindowsHostTest, WriteFileReplacesWhatHasTheName) {
  Put(L"FILE_ID.DIZ", FILE_ATTRIBUTE_READONLY, "old");
  std::string why;
  ASSERT_EQ(TheFileSystem().WriteFile(oem_dir_ + "FILE_ID.DIZ", "new text", &why), kOk) << why;
  std::unique_ptr<File> file;
  ASSERT_EQ(TheFileSystem().Open(oem_dir_ + "FILE_ID.DIZ", OpenMode::kRead, Links::kFollow, &file), kOk);
  char buffer[16];
  std::size_t got = 0;
  EXPECT_EQ(file->Read(0, buffer, sizeof buffer, &got), kOk);
  EXPECT_EQ(std::string(buffer, got), "new text");
  file.reset();
  // A temporary file left under another name would make this list longer.
  EXPECT_EQ(Listed(), std::vector<std::string>{"FILE_ID.DIZ"});
  EXPECT_EQ(TheFileSystem().WriteFile(oem_dir_ + "NODIR\\FILE_ID.DIZ", "x", &why), kPathNotFound);
  EXPECT_FALSE(why.empty());
}

// A lock taken twice in one program counts; the lock file stays hidden.
TEST_F(WindowsHostTest, NestedLocksOfOneFolderCount) {
  std::unique_ptr<LockedDirectory> outer, inner;
  ASSERT_EQ(TheFileSystem().LockDirectory(oem_dir_, &outer), kOk);
  // The lock call of the host waits without a time limit, so a second real lock on the same file
  // would hang here. The host finds the path among its held locks and raises the count from 1 to 2
  // instead.
  ASSERT_EQ(TheFileSystem().LockDirectory(oem_dir_, &inner), kOk);
  inner.reset();
  outer.reset();
  ASSERT_EQ(TheFileSystem().LockDirectory(oem_dir_, &outer), kOk);
  // The lock file exists at this moment, but its hidden and system attributes keep it out of the
  // listing.
  EXPECT_TRUE(Listed().empty());
}

TEST_F(WindowsHostTest, FilesReadWriteAndReplace) {
  const std::string copy = oem_dir_ + "FILES.NEW", target = oem_dir_ + "FILES.BBS";
  Put(L"FILES.BBS", FILE_ATTRIBUTE_NORMAL, "old");
  std::unique_ptr<File> file;
  ASSERT_EQ(TheFileSystem().Open(copy, OpenMode::kCreate, Links::kFollow, &file), kOk);
  EXPECT_EQ(file->Write("new text", 8), kOk);
  // Cuts the 8 bytes of "new text" down to "new".
  EXPECT_EQ(file->Truncate(3), kOk);
  EXPECT_EQ(file->Sync(), kOk);
  EXPECT_EQ(file->Close(), kOk);
  EXPECT_EQ(TheFileSystem().Rename(copy, target), kOk);
  EXPECT_FALSE(TheFileSystem().Info(copy).exists);
  ASSERT_EQ(TheFileSystem().Open(target, OpenMode::kRead, Links::kFollow, &file), kOk);
  char buffer[16];
  std::size_t got = 0;
  std::uint64_t size = 0;
  EXPECT_EQ(file->Size(&size), kOk);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(file->Read(0, buffer, sizeof buffer, &got), kOk);
  // The replaced file held "old", also 3 bytes, so only the content shows that the rename took
  // effect.
  EXPECT_EQ(std::string(buffer, got), "new");
  // The first argument is an offset from the start of the file, so 1 gives "ew" although the read
  // before it reached the end.
  EXPECT_EQ(file->Read(1, buffer, sizeof buffer, &got), kOk);
  EXPECT_EQ(std::string(buffer, got), "ew");
  EXPECT_EQ(file->Close(), kOk);
  EXPECT_EQ(file->Read(0, buffer, sizeof buffer, &got), kInvalidHandle);
}

TEST_F(WindowsHostTest, IdentityChangesWithTheFile) {
  Put(L"FILES.BBS", FILE_ATTRIBUTE_NORMAL, "one");
  const std::string path = oem_dir_ + "FILES.BBS";
  const FileIdentity first = IdentityOf(TheFileSystem().Info(path));
  EXPECT_TRUE(first.exists);
  EXPECT_EQ(first.size, 3u);
  EXPECT_EQ(IdentityOf(TheFileSystem().Info(path)), first);
  // "two" is as long as "one", so the size cannot tell the two files apart; the rest of the
  // identity has to.
  Put(L"FILES.NEW", FILE_ATTRIBUTE_NORMAL, "two");
  ASSERT_EQ(TheFileSystem().Rename(oem_dir_ + "FILES.NEW", path), kOk);
  EXPECT_NE(IdentityOf(TheFileSystem().Info(path)), first);  // another file now
  EXPECT_FALSE(IdentityOf(TheFileSystem().Info(oem_dir_ + "MISSING")).exists);
}

TEST_F(WindowsHostTest, RunsTheInterpreterAndReportsAMissingProgram) {
  const std::vector<std::string> env = TheProcesses().Environment();
  for (const std::string& entry : env) EXPECT_NE(entry[0], '=') << entry;
  std::string comspec;
  // The name is compared without regard to case, as Windows treats variable names. "COMSPEC=" has
  // 8 characters, so the value starts at offset 8.
  for (const std::string& entry : env)
    if (_strnicmp(entry.c_str(), "COMSPEC=", 8) == 0) comspec = entry.substr(8);
  ASSERT_FALSE(comspec.empty());
  const std::string out = oem_dir_ + "RAN.TXT";
  // Run quotes only argv[0] and joins the other arguments with blanks as they are, so the command
  // brings its own quotes for the path.
  EXPECT_EQ(TheProcesses().Run(comspec, {comspec, "/C", "echo ran>\"" + out + "\""}, env), kOk);
  // Run waits for the child but returns kOk whatever its exit code, so the file is the proof that
  // the command worked.
  EXPECT_TRUE(TheFileSystem().Info(out).exists);
  EXPECT_EQ(TheProcesses().Run(oem_dir_ + "NONE.EXE", {"NONE.EXE"}, env), kFileNotFound);
}

TEST(WindowsHost, ProgramPathIsThisProgram) {
  const std::string path = TheProcesses().ProgramPath();
  // "host_test.exe" has 13 characters; a shorter path would make the subtraction below wrap round.
  ASSERT_GT(path.size(), 13u);
  EXPECT_EQ(_stricmp(path.substr(path.size() - 13).c_str(), "host_test.exe"), 0) << path;
  EXPECT_NE(path.find('\\'), std::string::npos);
}

}  // namespace
}  // namespace diz
