// What the unarchiver stand-in asks of the operating system besides
// running its back ends: its standard handles and signals, a private
// scratch directory, safe reads below it, reading the archive at
// positions, a time zone looked up once, and writing the member into the
// current directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace diz {

// On SIGINT, SIGQUIT, SIGTERM or SIGHUP (each unless it was ignored at
// start): ends the running back end's process group, removes the member
// file being written, and ends this program by that signal; installed
// once per process, later calls change nothing. Inside a
// DeferStop the end waits until the last DeferStop has gone, so that
// what is being cleaned up is.
void InstallStopHandlers();

class DeferStop {
 public:
  DeferStop();
  ~DeferStop();
  DeferStop(const DeferStop&) = delete;
  DeferStop& operator=(const DeferStop&) = delete;
};

// Removes a tree, read-only files and folders included, following no
// link; nothing when path does not exist.
void RemoveTree(const std::string& path);

// A fresh directory PREFIX.XXXXXX under $TMPDIR (or /tmp), only for this
// user; empty when it could not be made.
std::string MakeScratchDir(std::string_view prefix);

// A scratch directory removed with its contents when the object goes.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view prefix) : path_(MakeScratchDir(prefix)) {}
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Makes a symbolic link at link to target (made absolute from the current
// directory); false with a reason on failure.
bool MakeLink(const std::string& target, const std::string& link, std::string* reason);
bool MakeDirectory(const std::string& path);

// The first cap bytes of the regular file at rel ('/' between folders)
// below dir, reached through no link; nothing for a link, folder, device,
// a ".." or anything missing or unreadable.
std::optional<std::string> ReadRegularBelow(const std::string& dir, const std::string& rel,
                                            std::size_t cap);

// A regular file (a link followed) read at given positions: the file's
// own position is never used, so no read needs a seek before it. POSIX
// hosts only.
class RegularFile {
 public:
  RegularFile() = default;
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  // Opens path without blocking. False when it cannot be opened (*error
  // then holds errno) or is no regular file (*error is 0).
  bool Open(const std::string& path, int* error);
  // The size when it was opened.
  std::uint64_t size() const { return size_; }
  // Up to size bytes at position: the count, 0 at the end, -1 on an error
  // (errno tells it).
  std::int64_t ReadAt(std::uint64_t position, char* buffer, std::size_t size) const;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// While one lives, the local time zone is not looked up anew at each
// time conversion: the archive readers turn every entry's DOS time into
// a time of their own, and each such lookup is a system call. The zone
// stays the one the system's default names. POSIX hosts only.
class SteadyTimeZone {
 public:
  SteadyTimeZone();
  ~SteadyTimeZone();
  SteadyTimeZone(const SteadyTimeZone&) = delete;
  SteadyTimeZone& operator=(const SteadyTimeZone&) = delete;

 private:
  bool set_ = false;
};

// Writes data as dir/name, a new regular file: the data goes into an
// unnamed file that gets its name only when complete, so nothing partial
// or hidden is ever left, also when this program is killed. An existing
// name (a link included) is replaced, never written through. False with
// a reason on failure, leaving nothing behind.
bool WriteMemberFile(const std::string& dir, const std::string& name, std::string_view data,
                     std::string* reason);

// The folder of the stand-in's own code (the program, or the extraction
// module that a program's child loaded), ending in a separator; its data
// files lie there. Empty when it cannot be told.
std::string StandInDirectory();

// The folder an installer recorded in the registry: the first of values
// that the key SOFTWARE\KEY holds, machine-wide or the user's, in the
// 64-bit view or the 32-bit one, with a '\' at its end. Empty when there
// is none, and on hosts without a registry.
std::string RecordedFolder(std::string_view key, const std::vector<std::string>& values);

}  // namespace diz
