// For tests: a host that passes every primitive on to the host that was in
// place when it was made. A test derives from it and overrides the few
// operations it wants to watch or to fail.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

namespace diz::testing {

class PassThroughHost : public Host {
 public:
  PassThroughHost() : real_(TheHost()) {}

  int ListRegularFiles(const std::string& d, std::vector<std::string>* n) override { return real_.ListRegularFiles(d, n); }
  FileInfo Stat(const std::string& p) override { return real_.Stat(p); }
  FileIdentity Identify(const std::string& p) override { return real_.Identify(p); }
  int WatchDirectory(const std::string& d) override { return real_.WatchDirectory(d); }
  bool DirectoryChanges(int w, std::vector<NameChange>* c) override { return real_.DirectoryChanges(w, c); }
  void Unwatch(int w) override { real_.Unwatch(w); }
  int Open(const std::string& p, OpenMode m, Links l, int* h) override { return real_.Open(p, m, l, h); }
  int Read(int h, char* b, std::size_t n, std::size_t* g) override { return real_.Read(h, b, n, g); }
  int Write(int h, const char* d, std::size_t n) override { return real_.Write(h, d, n); }
  int Seek(int h, std::uint64_t p) override { return real_.Seek(h, p); }
  int Size(int h, std::uint64_t* s) override { return real_.Size(h, s); }
  int Truncate(int h, std::uint64_t s) override { return real_.Truncate(h, s); }
  int Sync(int h) override { return real_.Sync(h); }
  int Close(int h) override { return real_.Close(h); }
  int Delete(const std::string& p) override { return real_.Delete(p); }
  int Rename(const std::string& f, const std::string& t) override { return real_.Rename(f, t); }
  int SetPermissions(const std::string& p, std::uint32_t m) override { return real_.SetPermissions(p, m); }
  int LockDirectory(const std::string& d, int* l) override { return real_.LockDirectory(d, l); }
  void Unlock(int l) override { real_.Unlock(l); }
  int Run(const std::string& p, const std::vector<std::string>& a, const std::vector<std::string>& e) override {
    return real_.Run(p, a, e);
  }
  int RunInChild(const ChildRun& r) override { return real_.RunInChild(r); }
  std::string ProgramPath() override { return real_.ProgramPath(); }
  std::vector<std::string> Environment() override { return real_.Environment(); }
  int WriteStdout(const char* d, std::size_t n) override { return real_.WriteStdout(d, n); }
  int FlushStdout() override { return real_.FlushStdout(); }
  StdoutKind Stdout() override { return real_.Stdout(); }
  std::uint64_t FileCalls() override { return real_.FileCalls(); }
  void InstallInterruptHandlers() override {}
  [[noreturn]] void Exit(int code) override {
    real_.Exit(code);
    std::_Exit(code);
  }

 protected:
  Host& real() { return real_; }

 private:
  Host& real_;
};

}  // namespace diz::testing
