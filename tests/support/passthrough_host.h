// For tests: a host that passes every primitive of both seams on to the
// ones that were in place when it was made. A test derives from it,
// overrides the few operations it wants to watch or to fail, and installs
// it for its lifetime with Install().
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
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
  FileInfo Stat(const std::string& p) override { return fs_.Stat(p); }
  int Open(const std::string& p, OpenMode m, Links l, int* h) override { return fs_.Open(p, m, l, h); }
  int Delete(const std::string& p) override { return fs_.Delete(p); }
  int Rename(const std::string& f, const std::string& t) override { return fs_.Rename(f, t); }
  int SetPermissions(const std::string& p, std::uint32_t m) override { return fs_.SetPermissions(p, m); }
  int LockDirectory(const std::string& d, int* l) override { return fs_.LockDirectory(d, l); }
  void Unlock(int l) override { fs_.Unlock(l); }
  int Watch(const std::string& d, int* w) override { return fs_.Watch(d, w); }
  bool Changes(int w, std::vector<NameChange>* c) override { return fs_.Changes(w, c); }
  int Read(int h, std::uint64_t at, char* b, std::size_t n, std::size_t* g) override {
    return fs_.Read(h, at, b, n, g);
  }
  int Write(int h, const char* d, std::size_t n) override { return fs_.Write(h, d, n); }
  int Size(int h, std::uint64_t* s) override { return fs_.Size(h, s); }
  int Truncate(int h, std::uint64_t s) override { return fs_.Truncate(h, s); }
  int Sync(int h) override { return fs_.Sync(h); }
  int Close(int h) override { return fs_.Close(h); }

  int Run(const std::string& p, const std::vector<std::string>& a, const std::vector<std::string>& e) override {
    return processes_.Run(p, a, e);
  }
  int RunInChild(const ChildRun& r) override { return processes_.RunInChild(r); }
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

}  // namespace diz::testing
