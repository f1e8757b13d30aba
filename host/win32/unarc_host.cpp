// The unarchiver stand-in's own calls to the operating system on Windows.
#include "host/unarc_host.h"

#if defined(_WIN32)

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "host/processes.h"
#include "host/win32/oem.h"

namespace diz {
namespace {

namespace fs = std::filesystem;

// Counts the live DeferStop objects. While it is above zero, OnStop records the stop instead of
// ending the process.
std::atomic<int> defer_depth{0};
std::atomic<bool> pending_stop{false};
// Tells OnStop that temp_path holds a complete name. The handler runs on a thread of its own, so
// WriteMemberFile fills temp_path before setting this and clears it before writing another name
// there.
std::atomic<bool> temp_named{false};
wchar_t temp_path[4096];

using win32::Oem;
using win32::Wide;


std::string Why(const std::string& what) { return what + ": Windows error " + std::to_string(::GetLastError()); }

// The exit code of a program that Ctrl-C ended.
constexpr UINT kInterruptedExit = 0xC000013A;

[[noreturn]] void EndInterrupted() { ::ExitProcess(kInterruptedExit); }

// Children are stopped at once even under a DeferStop; only the end of this process waits.
// Returning TRUE marks the event as handled, which leaves the exit to the outermost ~DeferStop.
BOOL WINAPI OnStop(DWORD) {
  StopChildren();
  if (temp_named.load()) ::DeleteFileW(temp_path);
  if (defer_depth.load() > 0) {
    pending_stop.store(true);
    return TRUE;
  }
  EndInterrupted();
}

bool WriteAll(HANDLE h, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD put = 0;
    // A write may take fewer bytes than asked, so the loop goes on from done. Success with zero
    // bytes counts as failure, or the loop could spin forever.
    if (!::WriteFile(h, data.data() + done, static_cast<DWORD>(data.size() - done), &put, nullptr) || put == 0)
      return false;
    done += put;
  }
  return true;
}

}  // namespace

void InstallStopHandlers() { ::SetConsoleCtrlHandler(OnStop, TRUE); }

DeferStop::DeferStop() { defer_depth.fetch_add(1); }

DeferStop::~DeferStop() {
  // fetch_sub returns the count before the subtraction, so 1 means the outermost scope is closing.
  // Of two nested scopes the inner one sees 2 and leaves a pending stop to the outer.
  if (defer_depth.fetch_sub(1) == 1 && pending_stop.load()) EndInterrupted();
}

void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  const fs::path root(Wide(path));
  // Windows refuses to delete a read-only file, so the attributes are reset first. An error ends
  // this walk, but remove_all is still tried.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  fs::remove_all(root, ec);
}

std::string MakeScratchDir(std::string_view prefix) {
  wchar_t base[MAX_PATH + 1];
  DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
  if (n == 0 || n > MAX_PATH) return {};
  std::mt19937_64 rng(std::random_device{}() ^ ::GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring dir = std::wstring(base) + Wide(std::string(prefix)) + L"." + std::to_wstring(rng() % 1000000000);
    // Creating the directory also claims the name, with no separate test for existence. Only a
    // name already taken earns another of the 100 tries; any other error gives the empty string.
    if (::CreateDirectoryW(dir.c_str(), nullptr)) return Oem(dir);
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return {};
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

bool MakeLink(const std::string& target, const std::string& link, std::string* reason) {
  // A hard link costs no copying but needs both names on one volume; otherwise the file is copied.
  // TRUE makes the copy fail if link already exists, and *reason then carries the copy's error.
  if (::CreateHardLinkW(Wide(link).c_str(), Wide(target).c_str(), nullptr) ||
      ::CopyFileW(Wide(target).c_str(), Wide(link).c_str(), TRUE))
    return true;
  *reason = Why("cannot link the archive");
  return false;
}

bool MakeDirectory(const std::string& path) { return ::CreateDirectoryW(Wide(path).c_str(), nullptr) != 0; }

std::optional<std::string> ReadRegularBelow(const std::string& dir, const std::string& rel, std::size_t cap) {
  // A colon would bring in a drive or an alternate data stream.
  if (rel.empty() || rel.find(':') != std::string::npos) return std::nullopt;
  std::size_t pos = 0;
  while (pos <= rel.size()) {
    std::size_t end = rel.find_first_of("/\\", pos);
    const std::string part = rel.substr(pos, end == std::string::npos ? end : end - pos);
    // An empty part means a leading, doubled or trailing separator: "A\\B.TXT" written with two
    // separators is refused, as is "A/".
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  // No reparse point (link or junction) on the way.
  std::string path = dir;
  // Tests each prefix in turn: for "A/B.TXT" first dir\A, then dir\A\B.TXT. Only the last part
  // must not be a directory or device.
  for (std::size_t at = 0;;) {
    std::size_t end = rel.find_first_of("/\\", at);
    path += "\\" + rel.substr(at, end == std::string::npos ? end : end - at);
    DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return std::nullopt;
    if (end == std::string::npos) {
      if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return std::nullopt;
      break;
    }
    at = end + 1;
  }
  HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string data(cap, '\0');
  std::size_t have = 0;
  bool ok = true;
  // Reads until end of file or cap, so a longer file yields just its first cap bytes.
  while (have < cap) {
    DWORD got = 0;
    if (!::ReadFile(h, data.data() + have, static_cast<DWORD>(cap - have), &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    have += got;
  }
  ::CloseHandle(h);
  if (!ok) return std::nullopt;
  data.resize(have);
  return data;
}

bool WriteMemberFile(const std::string& dir, const std::string& name, std::string_view data,
                     std::string* reason) {
  // A hidden temporary name, moved over name when complete; the stop
  // handler removes it meanwhile.
  std::mt19937_64 rng(std::random_device{}() ^ ::GetCurrentProcessId());
  const std::wstring target = Wide(dir + "\\" + name);
  std::wstring temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = Wide(dir) + L"\\" + Wide(name) + L"." + std::to_wstring(rng() % 1000000000) + L".tmp";
    // Room is kept for the terminator: 4095 characters still fit the 4096 of temp_path, 4096 do
    // not.
    if (temp.size() >= sizeof temp_path / sizeof temp_path[0]) break;
    std::wmemcpy(temp_path, temp.c_str(), temp.size() + 1);
    temp_named.store(true);
    // CREATE_NEW fails on an existing file instead of opening it, so a name clash leads to a new
    // random number. The file lies in the target's directory, which keeps the later move a rename
    // within one volume.
    h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE) temp_named.store(false);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    *reason = Why("cannot create a file in " + dir);
    return false;
  }
  bool ok = WriteAll(h, data);
  if (!ok) *reason = Why("cannot write " + name);
  // The handle is closed whether or not the write succeeded, and has to be before the move, since
  // it was opened without sharing. An earlier write error keeps its own reason.
  if (!::CloseHandle(h) && ok) {
    *reason = Why("cannot write " + name);
    ok = false;
  }
  if (ok) {
    // A read-only member of that name is replaced like any other.
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    // The move carries the hidden attribute along, so it is cleared on the target afterwards.
    if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      *reason = Why("cannot create " + name);
      ok = false;
    } else {
      ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
  if (!ok) ::DeleteFileW(temp.c_str());
  temp_named.store(false);
  return ok;
}

std::string RecordedFolder(std::string_view key, const std::vector<std::string>& values) {
  const std::wstring subkey = L"SOFTWARE\\" + Wide(std::string(key));
  // The first usable value wins: the 64-bit view before the 32-bit one, in each the machine's key
  // before the user's, then the order of values. Missing, empty or overlong values are passed
  // over.
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      for (const std::string& value : values) {
        wchar_t data[MAX_PATH + 1];
        DWORD size = sizeof data - sizeof(wchar_t);
        if (::RegGetValueW(root, subkey.c_str(), Wide(value).c_str(), RRF_RT_REG_SZ | view, nullptr, data, &size) !=
            ERROR_SUCCESS)
          continue;
        std::wstring dir(data);
        if (dir.empty()) continue;
        if (dir.back() != L'\\') dir += L'\\';
        return Oem(dir);
      }
    }
  }
  return {};
}

std::string StandInDirectory() {
  std::wstring buffer(32768, L'\0');
  DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A result that fills the buffer means the path was cut short, so it is refused like a failure.
  if (n == 0 || n >= buffer.size()) return {};
  buffer.resize(n);
  const std::size_t sep = buffer.find_last_of(L"\\/");
  // The separator stays: C:\T\X.EXE gives C:\T\.
  return sep == std::wstring::npos ? std::string() : Oem(buffer.substr(0, sep + 1));
}

}  // namespace diz

#endif
