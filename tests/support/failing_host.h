// For tests: a host that passes every call on to the real one, except the
// k-th call of one primitive, which fails with a chosen code without
// reaching the real host (a failing write stores half of its bytes first).
// Its interrupting variant counts the calls of all primitives together and
// ends the run before the k-th, as Ctrl-C or a crash would there: it throws
// Interrupted, and from then on no call reaches the real host.
// The files it opens are the real host's, wrapped so that their calls
// count and fail in the same way. It counts the calls of every primitive, records
// standard output and every path the program creates, changes or removes,
// and turns the program's exit into an exception, so that a whole run can
// be made in the test's own process once for each k.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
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

// Thrown by the interrupting variant at the call where the run ends.
struct Interrupted {};
struct InterruptAt {
  int k;  // the call, of any primitive, counted from 1, that is never made
};

// The file a failing call worked on (for the calls of a file).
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
  explicit FailingHost(InterruptAt at) : FailingHost(Primitive::kOpen, 0, kGeneralFailure) {
    interrupt_at_ = at.k;
  }
  ~FailingHost() override {
    TheConsole().Reset();
    Uninstall();
  }

  int calls(Primitive p) const { return calls_[static_cast<std::size_t>(p)]; }
  bool failed() const { return k_ > 0 && calls(which_) >= k_; }
  // The interrupting variant: whether the run was ended.
  bool interrupted() const { return gone_; }
  const FailedCall& failed_call() const { return failed_call_; }

  std::string program_path;          // what ProgramPath reports, when set
  std::string out;                   // what reached standard output
  std::vector<std::string> changed;  // paths created, written, removed or renamed

  int Open(const std::string& p, OpenMode m, Links l, std::unique_ptr<File>* f) override {
    if (m != OpenMode::kRead) changed.push_back(p);
    if (Fails(Primitive::kOpen)) {
      f->reset();
      failed_call_ = {p, m};
      return code_;
    }
    int code = real().Open(p, m, l, f);
    if (code == kOk) *f = std::make_unique<FailingFile>(this, std::move(*f), FailedCall{p, m});
    return code;
  }
  using FileSystem::Delete;
  int Delete(const std::string& p, ReadOnly r) override {
    changed.push_back(p);
    return Fails(Primitive::kDelete) ? code_ : real().Delete(p, r);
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
  int LockDirectory(const std::string& d, std::unique_ptr<LockedDirectory>* l) override {
    if (!Fails(Primitive::kLockDirectory)) return real().LockDirectory(d, l);
    l->reset();
    return code_;
  }
  using Processes::Run;
  int Run(const std::string& p, const std::vector<std::string>& a, const std::vector<std::string>& e,
          int* x) override {
    if (!Fails(Primitive::kRun)) return real_processes().Run(p, a, e, x);
    if (x != nullptr) *x = -1;
    return code_;
  }
  using Processes::RunInChild;
  int RunInChild(const ChildRun& r, int* x) override {
    if (!Fails(Primitive::kRunInChild)) return real_processes().RunInChild(r, x);
    if (x != nullptr) *x = -1;
    return code_;
  }
  std::string ProgramPath() override { return program_path.empty() ? real_processes().ProgramPath() : program_path; }
  int WriteStdout(const char* d, std::size_t n) override {
    out.append(d, n);
    return 0;
  }
  StdoutKind Stdout() override { return StdoutKind::kFile; }
  [[noreturn]] void Exit(int code) override { throw ExitCalled{code}; }

 private:
  // A file of the real host whose calls are counted, the k-th failing.
  class FailingFile final : public PassThroughFile {
   public:
    FailingFile(FailingHost* host, std::unique_ptr<File> real, FailedCall call)
        : PassThroughFile(std::move(real)), host_(host), call_(std::move(call)) {}
    int Read(std::uint64_t at, char* b, std::size_t n, std::size_t* g) override {
      if (!Fails(Primitive::kRead)) return real().Read(at, b, n, g);
      *g = 0;
      return host_->code_;
    }
    int Write(const char* d, std::size_t n) override {
      if (!Fails(Primitive::kWrite)) return real().Write(d, n);
      // A short write leaves a part behind, as a full disk does; an
      // interrupted program writes nothing more.
      if (!host_->gone_) real().Write(d, n / 2);
      return host_->code_;
    }
    int Size(std::uint64_t* s) override { return Fails(Primitive::kSize) ? host_->code_ : real().Size(s); }
    int Truncate(std::uint64_t s) override {
      return Fails(Primitive::kTruncate) ? host_->code_ : real().Truncate(s);
    }
    int Sync() override { return Fails(Primitive::kSync) ? host_->code_ : real().Sync(); }
    int Close() override {
      // A failed close still lets the handle go, as on POSIX.
      const bool fails = Fails(Primitive::kClose);
      const int code = real().Close();
      return fails ? host_->code_ : code;
    }

   private:
    bool Fails(Primitive p) { return host_->Fails(p, &call_); }
    FailingHost* host_;
    FailedCall call_;
  };

  // Counts the call; true for the one that is to fail, whose file (for
  // the calls of a file) is noted. The interrupting variant throws at its
  // call, and fails every later one (made while the stack unwinds): the
  // program is gone, and nothing of it reaches the disk any more.
  bool Fails(Primitive p, const FailedCall* call = nullptr) {
    if (interrupt_at_ > 0) {
      if (gone_) return true;
      if (++all_calls_ == interrupt_at_) {
        gone_ = true;
        throw Interrupted{};
      }
      return false;
    }
    int n = ++calls_[static_cast<std::size_t>(p)];
    if (p != which_ || n != k_) return false;
    if (call != nullptr) failed_call_ = *call;
    return true;
  }

  Primitive which_;
  int k_;
  int code_;
  std::array<int, kPrimitives> calls_{};
  FailedCall failed_call_;
  int interrupt_at_ = 0;
  int all_calls_ = 0;
  bool gone_ = false;
};

}  // namespace diz::testing
