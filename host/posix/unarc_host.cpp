// The unarchiver stand-in's own calls to the operating system on POSIX
// systems (Linux first).
#include "host/unarc_host.h"

#if defined(__unix__) || defined(__APPLE__)

#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "host/posix/write_file.h"
#include "host/processes.h"

namespace diz {
namespace {

[[noreturn]] void EndBySignal(int sig) {
  if (sig == SIGQUIT) {  // no core file in the current directory
    struct rlimit none {};
    ::setrlimit(RLIMIT_CORE, &none);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::kill(::getpid(), sig);
  ::_exit(128 + sig);
}

void OnStop(int sig) {
  StopChildren();
  posix::RemovePendingFile();
  EndBySignal(sig);
}

}  // namespace

void InstallStopHandlers() {
  // Once per process: a child that runs the stand-in call after call
  // keeps them.
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = OnStop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, sig);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal ignored at start (nohup, a background job) stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

#if defined(__GLIBC__)
// The C library looks at the zone file again at every conversion while TZ
// is unset, but not while TZ names the zone it read last; ":/etc/localtime"
// names the very file an unset TZ stands for.
SteadyTimeZone::SteadyTimeZone() {
  if (std::getenv("TZ") == nullptr) set_ = ::setenv("TZ", ":/etc/localtime", 0) == 0;
}

SteadyTimeZone::~SteadyTimeZone() {
  if (set_) ::unsetenv("TZ");
}
#else
SteadyTimeZone::SteadyTimeZone() = default;
SteadyTimeZone::~SteadyTimeZone() = default;
#endif

std::string RecordedFolder(std::string_view, const std::vector<std::string>&) { return {}; }

std::string OwnCodeDirectory() {
  // The object this function was linked into: the stand-in program, or
  // the extraction module a program's child loaded.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&OwnCodeDirectory), &info) == 0 || info.dli_fname == nullptr) return {};
  char resolved[PATH_MAX];
  if (::realpath(info.dli_fname, resolved) == nullptr) return {};
  std::string path(resolved);
  return path.substr(0, path.find_last_of('/') + 1);
}

}  // namespace diz

#endif
