// The file-system seam: the primitives every file and directory service is
// built on, by name, and the objects they hand out (as SQLite's VFS does):
// an open file carries its own calls, and a watch and a lock are objects
// of their own, each closed or released when it goes. A wrapper (a test's
// fault injection, a recording fake) wraps the object; no implementation
// keeps a table of handles. Every call reports a DOS code (0 is success).
// Nothing here keeps state for a caller's cache: the one directory cache
// of the programs (dos/directory_cache.h) is built on List, Stat and Watch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace diz {

// An open file: it owns the host's handle and closes it when it goes (a
// close that fails then is not reported).
class File {
 public:
  File() = default;
  virtual ~File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Up to size bytes from position on; fewer only at the end of the file.
  virtual int Read(std::uint64_t position, char* buffer, std::size_t size, std::size_t* got) = 0;
  // At the file's own position, which starts at 0 and moves with each
  // write; with kAppend, at the end of the file as it is at that moment.
  virtual int Write(const char* data, std::size_t size) = 0;
  virtual int Size(std::uint64_t* size) = 0;
  virtual int Truncate(std::uint64_t size) = 0;
  virtual int Sync() = 0;
  // Closes the handle now, for a caller that must know how the close
  // went. The handle is gone whatever the code; a later call gives 6.
  virtual int Close() = 0;
};

// A watch on the names of a directory; it ends when it goes.
class DirectoryWatch {
 public:
  DirectoryWatch() = default;
  virtual ~DirectoryWatch() = default;
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // The changes since the watch started or the last call, in order. False
  // when the watch lost track (too many changes at once, or the directory
  // itself went): what was known of the directory must be read anew.
  virtual bool Changes(std::vector<NameChange>* changes) = 0;
};

// A directory lock that is held; it is released when it goes.
class LockedDirectory {
 public:
  LockedDirectory() = default;
  virtual ~LockedDirectory() = default;
  LockedDirectory(const LockedDirectory&) = delete;
  LockedDirectory& operator=(const LockedDirectory&) = delete;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Names of the regular files in dir (links to regular files included),
  // as the host spells them, in no particular order. 3 when dir is missing
  // or no directory.
  virtual int List(const std::string& dir, std::vector<std::string>* names) = 0;
  // What the name is, with one call to the system for a name that is no
  // link. 0 when the name is there (a dangling link included, which
  // exists only as a link), else why not: 2 or 3 for a name that is not
  // there, 5 for a directory on the way that may not be searched.
  virtual int Stat(const std::string& path, FileInfo* info) = 0;
  // Opens never block: a name that is a FIFO, device, socket or directory
  // is refused with 5 when it is to be read (kRead, kAppend); kCreate
  // refuses directories only. With Links::kRefuse a link of that name
  // fails the open instead of being followed.
  virtual int Open(const std::string& path, OpenMode mode, Links links, std::unique_ptr<File>* file) = 0;
  // Removes the name; a link goes, not what it leads to. A read-only
  // file (the name's own mode: a link never is) is refused with 5 unless
  // read_only is kRemove; a directory always.
  virtual int Delete(const std::string& path, ReadOnly read_only) = 0;
  int Delete(const std::string& path) { return Delete(path, ReadOnly::kRefuse); }
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Never through a link: a link of that name is refused with 5.
  virtual int SetPermissions(const std::string& path, std::uint32_t mode) = 0;
  // Writes data as the new regular file path in one step: it gets its
  // name only when complete, so nothing partial or hidden is left behind,
  // also when this program is killed. What had that name (a link
  // included) is replaced, never written through. On failure nothing is
  // left and *error_text holds the host's words for it.
  virtual int WriteFile(const std::string& path, std::string_view data, std::string* error_text) = 0;
  // An exclusive lock on the directory (empty: the current one), held
  // while *lock lives; waits while another process holds it. A directory
  // this process holds already is counted once more, so nested locks of
  // one directory never wait for themselves.
  virtual int LockDirectory(const std::string& dir, std::unique_ptr<LockedDirectory>* lock) = 0;
  // Starts watching dir for names that come and go. 1 where the host
  // cannot watch it.
  virtual int Watch(const std::string& dir, std::unique_ptr<DirectoryWatch>* watch) = 0;

  // Stat for the callers that ask only what the name is: a call that
  // failed leaves the record as for a missing name.
  FileInfo Info(const std::string& path) {
    FileInfo info;
    Stat(path, &info);
    return info;
  }
};

// The file system every DOS service uses: the real one unless a test set
// another.
FileSystem& TheFileSystem();
FileSystem& RealFileSystem();  // the host's own
void SetFileSystem(FileSystem* file_system);  // nullptr restores the real one

}  // namespace diz
