// The file-system seam: the primitives every file and directory service is
// built on, by name and per open handle (as SQLite's VFS splits them).
// Nothing here keeps state for a caller's cache: the one directory cache of
// the programs (dos/directory_cache.h) is built on List, Stat and Watch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace diz {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // --- By name ---

  // Names of the regular files in dir (links to regular files included),
  // as the host spells them, in no particular order. 3 when dir is missing
  // or no directory.
  virtual int List(const std::string& dir, std::vector<std::string>* names) = 0;
  // What the name is, with one call to the system for a name that is no
  // link.
  virtual FileInfo Stat(const std::string& path) = 0;
  // Opens never block: a name that is a FIFO, device, socket or directory
  // is refused with 5 when it is to be read (kRead, kAppend); kCreate
  // refuses directories only. With Links::kRefuse a link of that name
  // fails the open instead of being followed.
  virtual int Open(const std::string& path, OpenMode mode, Links links, int* handle) = 0;
  // Removes the name; a link goes, not what it leads to. A read-only
  // file (the name's own mode: a link never is) is refused with 5.
  virtual int Delete(const std::string& path) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Never through a link: a link of that name is refused with 5.
  virtual int SetPermissions(const std::string& path, std::uint32_t mode) = 0;
  // An exclusive lock on the directory (empty: the current one), held
  // until Unlock or the end of the program; waits while another process
  // holds it. A directory this process holds already is counted once
  // more, so nested locks of one directory never wait for themselves.
  virtual int LockDirectory(const std::string& dir, int* lock) = 0;
  virtual void Unlock(int lock) = 0;
  // Starts watching dir for names that come and go: *watch is a handle
  // for Changes and Close. 1 where the host cannot watch it.
  virtual int Watch(const std::string& dir, int* watch) = 0;
  // The changes since the watch started or the last call, in order. False
  // when the watch lost track (too many changes at once, or the directory
  // itself went): what was known of the directory must be read anew.
  virtual bool Changes(int watch, std::vector<NameChange>* changes) = 0;

  // --- Per handle ---

  // Up to size bytes from position on; fewer only at the end of the file.
  virtual int Read(int handle, std::uint64_t position, char* buffer, std::size_t size, std::size_t* got) = 0;
  // At the handle's own position, which starts at 0 and moves with each
  // write; with kAppend, at the end of the file as it is at that moment.
  virtual int Write(int handle, const char* data, std::size_t size) = 0;
  virtual int Size(int handle, std::uint64_t* size) = 0;
  virtual int Truncate(int handle, std::uint64_t size) = 0;
  virtual int Sync(int handle) = 0;
  // Files and watches alike.
  virtual int Close(int handle) = 0;
};

// The file system every DOS service uses: the real one unless a test set
// another.
FileSystem& TheFileSystem();
FileSystem& RealFileSystem();  // the host's own
void SetFileSystem(FileSystem* file_system);  // nullptr restores the real one

}  // namespace diz
