// For tests: a host that passes every call on to the real one, except the
// k-th call of one primitive, which fails with a chosen code without
// reaching the real host (a failing write stores half of its bytes first). It counts the calls of every primitive, records
// standard output and every path the program creates, changes or removes,
// and turns the program's exit into an exception, so that a whole run can
// be made in the test's own process once for each k.
#pragma once

#include <array>
#include <map>
#include <set>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/console.h"
#include "host/host.h"
#include "tests/support/passthrough_host.h"

namespace diz::testing {

enum class Primitive {
  kOpen, kRead, kWrite, kSize, kTruncate, kSync, kClose,
  kDelete, kRename, kSetPermissions, kRun, kLockDirectory, kRunInChild,
};
constexpr std::size_t kPrimitives = 13;

inline const char* PrimitiveName(Primitive p) {
  constexpr const char* kNames[kPrimitives] = {"Open",  "Read",   "Write",
                                               "Size",  "Truncate", "Sync", "Close",
                                               "Delete", "Rename", "SetPermissions", "Run",
                                               "LockDirectory",
                                               "RunInChild"};
  return kNames[static_cast<std::size_t>(p)];
}

// Thrown by Exit: the program ended itself in the middle of a run.
struct ExitCalled {
  int code;
};

// The file a failing call worked on (for the calls on a handle).
struct FailedCall {
  std::string path;
  OpenMode mode = OpenMode::kRead;
};

class FailingHost : public PassThroughHost {
 public:
  // k counts from 1; 0 fails nothing.
  FailingHost(Primitive which, int k, int code) : which_(which), k_(k), code_(code) {
    Install();
    TheConsole().Reset();
  }
  ~FailingHost() override {
    TheConsole().Reset();
    Uninstall();
  }

  int calls(Primitive p) const { return calls_[static_cast<std::size_t>(p)]; }
  bool failed() const { return k_ > 0 && calls(which_) >= k_; }
  const FailedCall& failed_call() const { return failed_call_; }

  std::string program_path;          // what ProgramPath reports, when set
  std::string out;                   // what reached standard output
  std::vector<std::string> changed;  // paths created, written, removed or renamed

  int Open(const std::string& p, OpenMode m, Links l, int* h) override {
    if (m != OpenMode::kRead) changed.push_back(p);
    if (Fails(Primitive::kOpen)) {
      *h = -1;
      failed_call_ = {p, m};
      return code_;
    }
    int code = real().Open(p, m, l, h);
    if (code == kOk) handles_[*h] = {p, m};
    return code;
  }
  int Read(int h, std::uint64_t at, char* b, std::size_t n, std::size_t* g) override {
    if (Fails(Primitive::kRead, h)) {
      *g = 0;
      return code_;
    }
    return real().Read(h, at, b, n, g);
  }
  int Write(int h, const char* d, std::size_t n) override {
    if (!Fails(Primitive::kWrite, h)) return real().Write(h, d, n);
    real().Write(h, d, n / 2);  // a short write leaves a part behind, as a full disk does
    return code_;
  }
  int Size(int h, std::uint64_t* s) override { return Fails(Primitive::kSize, h) ? code_ : real().Size(h, s); }
  int Truncate(int h, std::uint64_t s) override {
    return Fails(Primitive::kTruncate, h) ? code_ : real().Truncate(h, s);
  }
  int Sync(int h) override { return Fails(Primitive::kSync, h) ? code_ : real().Sync(h); }
  int Watch(const std::string& d, int* w) override {
    int code = real().Watch(d, w);
    if (code == kOk) watches_.insert(*w);
    return code;
  }
  int Close(int h) override {
    // The closes of files are counted; a watch goes without.
    if (watches_.erase(h) != 0) return real().Close(h);
    // A failed close still lets the handle go, as on POSIX.
    const bool fails = Fails(Primitive::kClose, h);
    handles_.erase(h);
    int code = real().Close(h);
    return fails ? code_ : code;
  }
  int Delete(const std::string& p) override {
    changed.push_back(p);
    return Fails(Primitive::kDelete) ? code_ : real().Delete(p);
  }
  int Rename(const std::string& f, const std::string& t) override {
    changed.push_back(f);
    changed.push_back(t);
    return Fails(Primitive::kRename) ? code_ : real().Rename(f, t);
  }
  int SetPermissions(const std::string& p, std::uint32_t m) override {
    changed.push_back(p);
    return Fails(Primitive::kSetPermissions) ? code_ : real().SetPermissions(p, m);
  }
  int LockDirectory(const std::string& d, int* l) override {
    if (!Fails(Primitive::kLockDirectory)) return real().LockDirectory(d, l);
    *l = -1;
    return code_;
  }
  int Run(const std::string& p, const std::vector<std::string>& a, const std::vector<std::string>& e) override {
    return Fails(Primitive::kRun) ? code_ : real_processes().Run(p, a, e);
  }
  int RunInChild(const ChildRun& r) override {
    return Fails(Primitive::kRunInChild) ? code_ : real_processes().RunInChild(r);
  }
  std::string ProgramPath() override { return program_path.empty() ? real_processes().ProgramPath() : program_path; }
  int WriteStdout(const char* d, std::size_t n) override {
    out.append(d, n);
    return 0;
  }
  StdoutKind Stdout() override { return StdoutKind::kFile; }
  [[noreturn]] void Exit(int code) override { throw ExitCalled{code}; }

 private:
  struct Handle {
    std::string path;
    OpenMode mode;
  };

  bool Fails(Primitive p, int handle = -1) {
    int n = ++calls_[static_cast<std::size_t>(p)];
    if (p != which_ || n != k_) return false;
    auto it = handles_.find(handle);
    if (it != handles_.end()) failed_call_ = {it->second.path, it->second.mode};
    return true;
  }

  Primitive which_;
  int k_;
  int code_;
  std::array<int, kPrimitives> calls_{};
  std::map<int, Handle> handles_;
  std::set<int> watches_;
  FailedCall failed_call_;
};

}  // namespace diz::testing
