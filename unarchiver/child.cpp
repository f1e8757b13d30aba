/*
 * Runs a program with its output and error streams caught through two pipes, under a byte cap and
 * a time limit. RunChild forks, and the parent polls both pipes until they close or a limit makes
 * it kill the child's process group; it then reaps the child, and only after that is the exit
 * status known. ProgramOnPath searches PATH by itself and also helps RunChild tell a missing
 * program from one that ran.
 */
#include "unarchiver/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace diz::unarc {
namespace {

constexpr std::size_t kErrKeep = 8192;

}  // namespace

bool ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // The test is <= so that an empty last entry counts too: "/bin:" gives "/bin" and then "", and
  // an empty entry means the current directory.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = (end > start ? dirs.substr(start, end - start) : ".") + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

ChildResult RunChild(const std::vector<std::string>& argv, std::size_t out_cap,
                     const std::string& cwd, int seconds) {
  ChildResult result;
  if (argv.empty()) return result;
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::vector<char*> c_argv;
  for (const std::string& a : argv) c_argv.push_back(const_cast<char*>(a.c_str()));
  c_argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    // An ignored SIGPIPE would stay ignored across execvp; with the default action a write to a
    // closed pipe ends the program.
    signal(SIGPIPE, SIG_DFL);
    if (null_fd >= 0) dup2(null_fd, 0); else close(0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    execvp(c_argv[0], c_argv.data());
    _exit(127);
  }
  if (null_fd >= 0) close(null_fd);
  // The parent must drop its copies of the write ends, or its reads would never see end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }
  setpgid(pid, pid);  // also here, so the group exists before any kill
  result.started = true;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int fds_open[2] = {out_pipe[0], err_pipe[0]};
  char buf[65536];
  bool killed = false;
  while ((fds_open[0] >= 0 || fds_open[1] >= 0) && !killed) {
    long long left = std::chrono::duration_cast<std::chrono::milliseconds>(
                         deadline - std::chrono::steady_clock::now())
                         .count();
    if (left <= 0) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd fds[2];
    int idx[2];
    int n = 0;
    for (int k = 0; k < 2; ++k)
      if (fds_open[k] >= 0) {
        fds[n] = {fds_open[k], POLLIN, 0};
        idx[n++] = k;
      }
    // Waits a second at most, then the loop looks at the deadline again.
    int ready = poll(fds, n, static_cast<int>(left > 1000 ? 1000 : left));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < n && ready > 0; ++i) {
      if (fds[i].revents == 0) continue;
      int k = idx[i];
      std::string& into = k == 0 ? result.out : result.err;
      std::size_t room = k == 0 ? out_cap - result.out.size() : sizeof buf;
      // Asks for one byte more than there is room for, to tell output that ends at the cap from
      // output that passes it. With a cap of 1000 and 1000 bytes held, room is 0 and one byte is
      // asked for: end of file leaves capped false, a byte sets it.
      ssize_t got = read(fds_open[k], buf, room < sizeof buf ? room + 1 : sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        close(fds_open[k]);
        fds_open[k] = -1;
        continue;
      }
      if (k == 0) {
        std::size_t take = static_cast<std::size_t>(got) < room ? got : room;
        into.append(buf, take);
        if (static_cast<std::size_t>(got) > room) {
          result.capped = true;
          kill(-pid, SIGKILL);
          killed = true;
        }
      } else if (into.size() < kErrKeep) {
        into.append(buf, static_cast<std::size_t>(got));
      }
    }
  }
  for (int fd : fds_open)
    if (fd >= 0) close(fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  kill(-pid, SIGKILL);  // anything it left behind in its group
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  // The forked child exits with 127 when execvp fails, but a program may return 127 itself, as sh
  // does for an unknown command. Finding argv[0] on PATH decides which it was.
  if (result.exit_code == 127 && result.out.empty()) result.started = ProgramOnPath(argv[0]);
  return result;
}

}  // namespace diz::unarc
