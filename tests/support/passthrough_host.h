// For tests: a host that passes every primitive of both seams on to the
// ones that were in place when it was made. A test derives from it,
// overrides the few operations it wants to watch or to fail, and installs
// it for its lifetime with Install().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/file_system.h"
#include "host/processes.h"

namespace diz::testing {

class PassThroughHost : public FileSystem, public Processes {
 public:
  PassThroughHost() : fs_(TheFileSystem()), processes_(TheProcesses()) {}
  ~PassThroughHost() override = default;

  // Makes this the file system and the processes every service uses; the
  // real ones again at Uninstall.
  void Install() {
    SetFileSystem(this);
    SetProcesses(this);
  }
  static void Uninstall() {
    SetFileSystem(nullptr);
    SetProcesses(nullptr);
  }

  int List(const std::string& d, std::vector<std::string>* n) override { return fs_.List(d, n); }
  int Stat(const std::string& p, FileInfo* i) override { return fs_.Stat(p, i); }
  int Open(const std::string& p, OpenMode m, Links l, std::unique_ptr<File>* f) override {
    return fs_.Open(p, m, l, f);
  }
  using FileSystem::Delete;
  int Delete(const std::string& p, ReadOnly r) override { return fs_.Delete(p, r); }
  int Rename(const std::string& f, const std::string& t) override { return fs_.Rename(f, t); }
  int SetPermissions(const std::string& p, std::uint32_t m) override { return fs_.SetPermissions(p, m); }
  int WriteFile(const std::string& p, std::string_view d, std::string* e) override { return fs_.WriteFile(p, d, e); }
  int LockDirectory(const std::string& d, std::unique_ptr<LockedDirectory>* l) override {
    return fs_.LockDirectory(d, l);
  }
  int Watch(const std::string& d, std::unique_ptr<DirectoryWatch>* w) override { return fs_.Watch(d, w); }

  using Processes::Run;
  int Run(const std::string& p, const std::vector<std::string>& a, const std::vector<std::string>& e,
          int* x) override {
    return processes_.Run(p, a, e, x);
  }
  using Processes::RunInChild;
  int RunInChild(const ChildRun& r, int* x) override { return processes_.RunInChild(r, x); }
  ProcessResult RunProgram(const ProcessRequest& r) override { return processes_.RunProgram(r); }
  std::string ProgramPath() override { return processes_.ProgramPath(); }
  std::vector<std::string> Environment() override { return processes_.Environment(); }
  int WriteStdout(const char* d, std::size_t n) override { return processes_.WriteStdout(d, n); }
  StdoutKind Stdout() override { return processes_.Stdout(); }
  void InstallInterruptHandlers() override {}
  [[noreturn]] void Exit(int code) override {
    processes_.Exit(code);
    std::_Exit(code);
  }

 protected:
  FileSystem& real() { return fs_; }
  Processes& real_processes() { return processes_; }

 private:
  FileSystem& fs_;
  Processes& processes_;
};

// For tests: a file that passes every call on to the one it wraps (as
// SQLite's test VFS wraps a file). A test derives from it to watch or to
// fail the calls it names, and hands it out from its host's Open.
class PassThroughFile : public File {
 public:
  explicit PassThroughFile(std::unique_ptr<File> real) : real_(std::move(real)) {}

  int Read(std::uint64_t at, char* b, std::size_t n, std::size_t* g) override { return real_->Read(at, b, n, g); }
  int Write(const char* d, std::size_t n) override { return real_->Write(d, n); }
  int Size(std::uint64_t* s) override { return real_->Size(s); }
  int Truncate(std::uint64_t s) override { return real_->Truncate(s); }
  int Sync() override { return real_->Sync(); }
  int Close() override { return real_->Close(); }

 protected:
  File& real() { return *real_; }

 private:
  std::unique_ptr<File> real_;
};

}  // namespace diz::testing
