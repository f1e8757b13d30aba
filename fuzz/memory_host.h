// For the fuzz targets: a host whose files live in memory, so that a run
// touches no disk and every input starts from the same state. Reads after
// the first may be cut into short pieces to shift where the buffer
// boundaries fall.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/processes.h"

namespace diz::fuzz {

class MemoryHost : public FileSystem, public Processes {
 public:
  std::map<std::string, std::string> files;  // path -> contents
  std::set<std::string> dirs;                // directories, each ending in '/'
  std::string out;                           // what reached standard output
  // Each read but a file's first delivers at most the next of these byte
  // counts (cycled); empty: as much as asked. The first read is whole, as
  // the real hosts give it: the byte-order mark test looks at it alone.
  std::vector<std::size_t> read_pieces;

  void Reset() {
    files.clear();
    stamps_.clear();
    dirs.clear();
    out.clear();
    read_pieces.clear();
    open_.clear();
    next_piece_ = 0;
  }
  std::size_t OpenCount() const { return open_.size(); }

  int List(const std::string& dir, std::vector<std::string>* names) override {
    names->clear();
    if (!IsDir(dir)) return kPathNotFound;
    const std::string prefix = DirKey(dir);
    for (const auto& [path, data] : files) {
      if (path.compare(0, prefix.size(), prefix) != 0) continue;
      std::string name = path.substr(prefix.size());
      if (!name.empty() && name.find('/') == std::string::npos) names->push_back(name);
    }
    return kOk;
  }
  // A file's number and change time: a new number for a new file, a new
  // time for every write to it.
  FileInfo Stat(const std::string& path) override {
    FileInfo info;
    if (files.count(path) != 0) {
      info.exists = info.is_regular = true;
      info.mode = 0644;
      const Meta meta = Stamp(path);
      info.inode = meta.inode;
      info.size = files[path].size();
      info.modified_ns = info.changed_ns = meta.time;
    } else if (IsDir(path)) {
      info.exists = info.is_directory = true;
      info.mode = 0755;
    }
    return info;
  }
  // No watches: the callers read the directory anew.
  int Watch(const std::string&, int* watch) override {
    *watch = -1;
    return kInvalidFunction;
  }
  bool Changes(int, std::vector<NameChange>*) override { return false; }

  int Open(const std::string& path, OpenMode mode, Links, int* handle) override {
    *handle = -1;
    if (!IsDir(std::string(DirOf(path)))) return kPathNotFound;
    if (mode == OpenMode::kCreateNew) {
      if (files.count(path) != 0 || IsDir(path)) return kFileExists;
      mode = OpenMode::kCreate;
    }
    if (mode == OpenMode::kCreate) {
      if (IsDir(path)) return kAccessDenied;
      files[path].clear();
    } else if (files.count(path) == 0) {
      return kFileNotFound;
    }
    int h = 5;
    while (open_.count(h) != 0) ++h;
    if (mode == OpenMode::kCreate) Touch(path);
    open_[h] = Handle{path, &files[path], 0, mode == OpenMode::kAppend};
    *handle = h;
    return kOk;
  }
  int Read(int handle, std::uint64_t position, char* buffer, std::size_t size, std::size_t* got) override {
    *got = 0;
    Handle* h = Find(handle);
    if (h == nullptr) return kInvalidHandle;
    const std::string& data = *h->data;
    if (position >= data.size()) return kOk;
    std::size_t n = std::min<std::uint64_t>(size, data.size() - position);
    if (!read_pieces.empty() && position > 0) {
      n = std::min(n, std::max<std::size_t>(read_pieces[next_piece_ % read_pieces.size()], 1));
      ++next_piece_;
    }
    std::memcpy(buffer, data.data() + position, n);
    *got = n;
    return kOk;
  }
  int Write(int handle, const char* data, std::size_t size) override {
    Handle* h = Find(handle);
    if (h == nullptr) return kInvalidHandle;
    std::string& file = *h->data;
    if (h->append) h->pos = file.size();
    if (file.size() < h->pos + size) file.resize(h->pos + size, '\0');
    std::memcpy(file.data() + h->pos, data, size);
    h->pos += size;
    Touch(h->path);
    return kOk;
  }
  int Size(int handle, std::uint64_t* size) override {
    Handle* h = Find(handle);
    if (h == nullptr) return kInvalidHandle;
    *size = h->data->size();
    return kOk;
  }
  int Truncate(int handle, std::uint64_t size) override {
    Handle* h = Find(handle);
    if (h == nullptr) return kInvalidHandle;
    h->data->resize(size, '\0');
    Touch(h->path);
    return kOk;
  }
  int Sync(int handle) override {
    return Find(handle) == nullptr ? kInvalidHandle : kOk;
  }
  int Close(int handle) override {
    return open_.erase(handle) == 0 ? kInvalidHandle : kOk;
  }

  int Delete(const std::string& path) override {
    stamps_.erase(path);
    return files.erase(path) == 0 ? kFileNotFound : kOk;
  }
  int Rename(const std::string& from, const std::string& to) override {
    auto it = files.find(from);
    if (it == files.end()) return kFileNotFound;
    if (!IsDir(std::string(DirOf(to)))) return kPathNotFound;
    std::string data = std::move(it->second);
    files.erase(it);
    files[to] = std::move(data);
    stamps_[to] = Stamp(from);
    stamps_.erase(from);
    return kOk;
  }
  int SetPermissions(const std::string& path, std::uint32_t) override {
    return files.count(path) != 0 ? kOk : kFileNotFound;
  }
  int LockDirectory(const std::string& dir, int* lock) override {
    *lock = 1;
    return IsDir(dir) ? kOk : kPathNotFound;
  }
  void Unlock(int) override {}
  int Run(const std::string&, const std::vector<std::string>&, const std::vector<std::string>&) override {
    return kFileNotFound;
  }
  int RunInChild(const ChildRun&) override { return kInvalidFunction; }
  ProcessResult RunProgram(const ProcessRequest&) override { return {}; }
  std::string ProgramPath() override { return "/fuzz/kesto"; }
  std::vector<std::string> Environment() override { return {}; }
  int WriteStdout(const char* data, std::size_t size) override {
    out.append(data, size);
    return kOk;
  }
  StdoutKind Stdout() override { return StdoutKind::kFile; }
  void InstallInterruptHandlers() override {}
  [[noreturn]] void Exit(int code) override {
    std::fprintf(stderr, "the program ended with %d\n", code);
    std::abort();
  }

 private:
  // Files are not deleted or renamed while open, so the contents stay put.
  struct Handle {
    std::string path;
    std::string* data;
    std::uint64_t pos;
    bool append;  // every write goes to the end
  };

  static std::string_view DirOf(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
  }
  // "" and "." are the current directory; every other one ends in '/'.
  static std::string DirKey(const std::string& dir) {
    if (dir.empty() || dir == "." || dir == "./") return "";
    return dir.back() == '/' ? dir : dir + "/";
  }
  bool IsDir(const std::string& path) const {
    std::string key = DirKey(path);
    return key.empty() || dirs.count(key) != 0;
  }
  Handle* Find(int handle) {
    auto it = open_.find(handle);
    return it == open_.end() ? nullptr : &it->second;
  }

  struct Meta {
    std::uint64_t inode = 0;
    std::int64_t time = 0;
  };
  // A file put in place by the target itself gets its number when first
  // asked for.
  Meta Stamp(const std::string& path) {
    Meta& meta = stamps_[path];
    if (meta.inode == 0) meta = {++last_inode_, ++clock_};
    return meta;
  }
  void Touch(const std::string& path) {
    Meta& meta = stamps_[path];
    if (meta.inode == 0) meta.inode = ++last_inode_;
    meta.time = ++clock_;
  }

  std::map<int, Handle> open_;
  std::map<std::string, Meta> stamps_;
  std::uint64_t last_inode_ = 0;
  std::int64_t clock_ = 0;
  std::size_t next_piece_ = 0;
};

}  // namespace diz::fuzz
