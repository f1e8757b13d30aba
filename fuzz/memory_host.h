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
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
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
    next_piece_ = 0;
  }
  // The files open now.
  std::size_t OpenCount() const { return open_count_; }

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
  int Stat(const std::string& path, FileInfo* info) override {
    *info = FileInfo();
    if (files.count(path) != 0) {
      info->exists = info->is_regular = true;
      info->mode = 0644;
      const Meta meta = Stamp(path);
      info->inode = meta.inode;
      info->size = files[path].size();
      info->modified_ns = info->changed_ns = meta.time;
    } else if (IsDir(path)) {
      info->exists = info->is_directory = true;
      info->mode = 0755;
    } else {
      return IsDir(std::string(DirOf(path))) ? kFileNotFound : kPathNotFound;
    }
    return kOk;
  }
  // No watches: the callers read the directory anew.
  int Watch(const std::string&, std::unique_ptr<DirectoryWatch>* watch) override {
    watch->reset();
    return kInvalidFunction;
  }

  int Open(const std::string& path, OpenMode mode, Links, std::unique_ptr<File>* file) override {
    file->reset();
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
    if (mode == OpenMode::kCreate) Touch(path);
    *file = std::make_unique<MemoryFile>(this, path, mode == OpenMode::kAppend);
    return kOk;
  }
  using FileSystem::Delete;
  int Delete(const std::string& path, ReadOnly) override {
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
  int WriteFile(const std::string& path, std::string_view data, std::string* error_text) override {
    error_text->clear();
    if (!IsDir(std::string(DirOf(path))) || IsDir(path)) return kPathNotFound;
    files[path] = std::string(data);
    Touch(path);
    return kOk;
  }
  // Nothing else runs: a lock is an object that stands for nothing.
  int LockDirectory(const std::string& dir, std::unique_ptr<LockedDirectory>* lock) override {
    lock->reset();
    if (!IsDir(dir)) return kPathNotFound;
    *lock = std::make_unique<LockedDirectory>();
    return kOk;
  }
  using Processes::Run;
  int Run(const std::string&, const std::vector<std::string>&, const std::vector<std::string>&,
          int* exit_code) override {
    if (exit_code != nullptr) *exit_code = -1;
    return kFileNotFound;
  }
  using Processes::RunInChild;
  int RunInChild(const ChildRun&, int* exit_code) override {
    if (exit_code != nullptr) *exit_code = -1;
    return kInvalidFunction;
  }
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
  // An open file: its contents in the host's map (files are not deleted
  // or renamed while open, so they stay put), and its own position.
  class MemoryFile final : public File {
   public:
    MemoryFile(MemoryHost* host, std::string path, bool append)
        : host_(host), path_(std::move(path)), data_(&host->files[path_]), append_(append) {
      ++host_->open_count_;
    }
    ~MemoryFile() override {
      if (data_ != nullptr) --host_->open_count_;
    }
    int Read(std::uint64_t position, char* buffer, std::size_t size, std::size_t* got) override {
      *got = 0;
      if (data_ == nullptr) return kInvalidHandle;
      if (position >= data_->size()) return kOk;
      std::size_t n = std::min<std::uint64_t>(size, data_->size() - position);
      if (!host_->read_pieces.empty() && position > 0) n = std::min(n, host_->NextPiece());
      std::memcpy(buffer, data_->data() + position, n);
      *got = n;
      return kOk;
    }
    int Write(const char* data, std::size_t size) override {
      if (data_ == nullptr) return kInvalidHandle;
      if (append_) pos_ = data_->size();
      if (data_->size() < pos_ + size) data_->resize(pos_ + size, '\0');
      std::memcpy(data_->data() + pos_, data, size);
      pos_ += size;
      host_->Touch(path_);
      return kOk;
    }
    int Size(std::uint64_t* size) override {
      if (data_ == nullptr) return kInvalidHandle;
      *size = data_->size();
      return kOk;
    }
    int Truncate(std::uint64_t size) override {
      if (data_ == nullptr) return kInvalidHandle;
      data_->resize(size, '\0');
      host_->Touch(path_);
      return kOk;
    }
    int Sync() override { return data_ == nullptr ? kInvalidHandle : kOk; }
    int Close() override {
      if (data_ == nullptr) return kInvalidHandle;
      data_ = nullptr;
      --host_->open_count_;
      return kOk;
    }

   private:
    MemoryHost* host_;
    std::string path_;
    std::string* data_;  // nullptr once closed
    std::uint64_t pos_ = 0;
    bool append_;        // every write goes to the end
  };

  // The next of the read pieces (at least one byte).
  std::size_t NextPiece() {
    return std::max<std::size_t>(read_pieces[next_piece_++ % read_pieces.size()], 1);
  }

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

  std::size_t open_count_ = 0;
  std::map<std::string, Meta> stamps_;
  std::uint64_t last_inode_ = 0;
  std::int64_t clock_ = 0;
  std::size_t next_piece_ = 0;
};

}  // namespace diz::fuzz
