// For the importer's tests: a host that passes everything on to the real
// one, records standard output, and fails the operations a test names.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/host.h"

namespace diz::testing {

// Takes the place of the current host for as long as it lives. Its destructor installs nullptr and
// not the host it found, so use one at a time and do not nest them.
class RecordingHost : public Host {
 public:
  // real_ is set before SetHost runs. Taken afterwards, TheHost() would give this object, and each
  // call passed on would come back here without end.
  RecordingHost() : real_(TheHost()) {
    SetHost(this);
    TheConsole().Reset();
  }
  ~RecordingHost() override {
    // The console is reset while this host is still installed, the reverse of the constructor's
    // order.
    TheConsole().Reset();
    SetHost(nullptr);
  }

  std::string out;               // what reached standard output
  std::string refuse_read_open;  // a path whose open for reading fails with 5
  int rename_result = 0;         // a code other than 0 makes every rename fail
  std::vector<std::string> renames;

  int Open(const std::string& p, OpenMode m, int* h) override {
    // Only reading is refused, and only for exactly this path; opening the same file for writing
    // still works.
    if (m == OpenMode::kRead && p == refuse_read_open) {
      *h = -1;
      return kAccessDenied;
    }
    return real_.Open(p, m, h);
  }
  int Rename(const std::string& f, const std::string& t) override {
    // Noted before the outcome is known, so renames that fail are in the list too.
    renames.push_back(f + " -> " + t);
    return rename_result != 0 ? rename_result : real_.Rename(f, t);
  }
  int WriteStdout(const char* d, std::size_t n) override {
    // Nothing reaches the real standard output, and the caller is told that the write succeeded.
    out.append(d, n);
    return 0;
  }

  int ListRegularFiles(const std::string& d, std::vector<std::string>* n) override { return real_.ListRegularFiles(d, n); }
  FileInfo Stat(const std::string& p) override { return real_.Stat(p); }
  int Read(int h, char* b, std::size_t n, std::size_t* g) override { return real_.Read(h, b, n, g); }
  int Write(int h, const char* d, std::size_t n) override { return real_.Write(h, d, n); }
  int Seek(int h, std::uint64_t p) override { return real_.Seek(h, p); }
  int Size(int h, std::uint64_t* s) override { return real_.Size(h, s); }
  int Truncate(int h, std::uint64_t s) override { return real_.Truncate(h, s); }
  int Sync(int h) override { return real_.Sync(h); }
  int Close(int h) override { return real_.Close(h); }
  int Delete(const std::string& p) override { return real_.Delete(p); }
  int SetPermissions(const std::string& p, std::uint32_t m) override { return real_.SetPermissions(p, m); }
  int Run(const std::string& p, const std::vector<std::string>& a, const std::vector<std::string>& e) override {
    return real_.Run(p, a, e);
  }
  std::string ProgramPath() override { return real_.ProgramPath(); }
  std::optional<std::string> GetEnv(const std::string& n) override { return real_.GetEnv(n); }
  std::vector<std::string> Environment() override { return real_.Environment(); }
  // Fixed answers, so that results do not depend on where the tests run.
  bool StdoutIsTerminal() override { return false; }
  bool StdoutIsUtf8Terminal() override { return false; }
  void InstallInterruptHandlers() override {}
  [[noreturn]] void Exit(int code) override {
    // Ends the whole test process. The _Exit behind it keeps the promise of [[noreturn]] should
    // the real host's Exit come back.
    real_.Exit(code);
    std::_Exit(code);
  }

 private:
  // Not owned: the real host must outlive this one.
  Host& real_;
};

}  // namespace diz::testing
