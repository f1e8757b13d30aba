/*
 * Runs programs for tests in a controlled environment and gives the tests the files, folders and
 * text checks they need around such a run. Run builds a request from its options, hands it to
 * RunProcess and copies the outcome into a RunResult; ArchiveTree lays files out in a TempDir and
 * then goes through Run with that folder as the working directory. Setup that cannot be done
 * throws, while a program that does not start is recorded as a test failure and still yields a
 * result. The remaining helpers keep no state between calls.
 */
#include "tests/support/support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "host/processes.h"

extern char** environ;

namespace diz::testing {
namespace {

// Inherited entries come first, less the dropped ones, then set_env, then the default locale.
// LC_ALL is never inherited, so the developer's own locale cannot change a test's output; naming
// it in unset_env still leaves LC_ALL=C.
std::vector<std::string> ChildEnvironment(const RunOptions& options) {
  std::vector<std::string> env;
  // An entry without '=' is its own name, since substr with npos takes the whole string.
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  auto dropped = [&](const std::string& name) {
    if (name == "LC_ALL" ||
        std::find(options.unset_env.begin(), options.unset_env.end(), name) != options.unset_env.end())
      return true;
    // Without this an overridden variable would appear twice, and which value the child sees would
    // depend on its lookup.
    for (const std::string& set : options.set_env)
      if (name_of(set) == name) return true;
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (!dropped(name_of(entry))) env.push_back(entry);
  }
  for (const std::string& set : options.set_env) env.push_back(set);
  // The programs' glyphs follow the locale: tests see the DOS bytes unless
  // they ask for a locale.
  if (!std::any_of(options.set_env.begin(), options.set_env.end(),
                   [&](const std::string& set) { return name_of(set) == "LC_ALL"; }))
    env.push_back("LC_ALL=C");
  return env;
}

// Lets every folder below path (path included) be read and changed.
void OpenUp(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() != fs::file_type::directory) return;
  // This must come before the listing: a folder without read and search permission cannot be
  // walked, and one without write permission cannot lose its entries. Files need no change, as
  // removing them depends on their folder.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) OpenUp(it->path());
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/diztest.XXXXXX";
  // mkdtemp replaces the X's in place, so templ holds the real name only after this call.
  if (::mkdtemp(templ.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
  path_ = templ;
}

// Read-only files and folders go too; no link is followed.
TempDir::~TempDir() {
  OpenUp(path_);
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

RunResult Run(const std::vector<std::string>& argv, const RunOptions& options) {
  ProcessRequest request;
  request.argv = argv;
  request.environment = ChildEnvironment(options);
  request.cwd = options.cwd;
  request.stdin_data = options.stdin_data;
  request.seconds = options.timeout_seconds;
  ProcessResult run = RunProcess(request);
  if (!run.started) ADD_FAILURE() << "cannot run " << (argv.empty() ? "nothing" : argv[0]);
  RunResult result;
  result.exit_code = run.exit_code;
  result.term_signal = run.term_signal;
  result.timed_out = run.timed_out;
  result.out = std::move(run.out);
  result.err = std::move(run.err);
  return result;
}

// Expands two placeholder words: {"tool", "ARCH", "NAMES"} with archive /t/x and files A and B
// runs "tool /t/x A B". Give archive as an absolute path, because the command runs inside src,
// which is deleted on return.
RunResult ArchiveTree(const std::vector<std::string>& command, const std::string& archive,
                      const std::vector<TreeFile>& files) {
  TempDir src;
  std::vector<std::string> names;
  for (const TreeFile& f : files) {
    std::filesystem::create_directories(std::filesystem::path(src / f.name).parent_path());
    // A trailing slash marks a folder, whose text is ignored.
    if (f.name.ends_with('/')) std::filesystem::create_directories(src / f.name);
    else WriteFile(src / f.name, f.text);
    names.push_back(f.name);
  }
  std::vector<std::string> argv;
  for (const std::string& word : command) {
    if (word == "ARCH") argv.push_back(archive);
    else if (word == "NAMES") argv.insert(argv.end(), names.begin(), names.end());
    else argv.push_back(word);
  }
  RunOptions options;
  options.cwd = src.path();
  options.timeout_seconds = 120;
  return Run(argv, options);
}

void WriteFile(const std::string& path, std::string_view bytes, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part: if 6 of 10 bytes go, the next round starts at offset 6 with 4
    // left.
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      close(fd);
      throw std::runtime_error("cannot write " + path);
    }
    done += static_cast<std::size_t>(put);
  }
  close(fd);
  // The mode given to open is reduced by the umask and ignored for an existing file, so it is set
  // again here.
  chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE() << "cannot open " << path << ": " << std::strerror(errno);
    throw std::runtime_error("cannot open " + path);
  }
  std::string data;
  char buf[65536];
  ssize_t got;
  while ((got = read(fd, buf, sizeof buf)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    data.append(buf, static_cast<std::size_t>(got));
  }
  close(fd);
  return data;
}

// lstat looks at the link itself, so a dangling link counts as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Sorted because readdir promises no order. A folder that cannot be opened gives the same empty
// list as an empty one.
std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReportEntry(const std::string& name, const std::vector<std::string>& lines) {
  std::string text = "File: " + name + "\r\n\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text + "\r\n";
}

// The text must be exactly one such line: for code 2, "Runtime error 002 at 0000:01AF." and CR LF.
// The 12 characters after the prefix are the 9 of the address and the 3 of the ending; lowercase
// hex digits are refused.
bool IsRuntimeErrorLine(std::string_view text, int code) {
  char head[32];
  std::snprintf(head, sizeof head, "Runtime error %03d at ", code);
  const std::string_view prefix = head;
  if (text.size() != prefix.size() + 12 || !text.starts_with(prefix) || !text.ends_with(".\r\n")) return false;
  const std::string_view site = text.substr(prefix.size(), 9);
  for (std::size_t i = 0; i < site.size(); ++i) {
    const char c = site[i];
    const bool ok = i == 4 ? c == ':' : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (!ok) return false;
  }
  return true;
}

std::string BuildDir() { return DIZ_BUILD_DIR; }

std::string BinPath(std::string_view program) {
  return BuildDir() + "/bin/" + std::string(program);
}

std::string LibexecDir() { return BuildDir() + "/libexec/diztools"; }

bool HaveProgram(std::string_view name) {
  // A name with a slash is taken as a path and not searched for.
  if (name.find('/') != std::string_view::npos)
    return access(std::string(name).c_str(), X_OK) == 0;
  return !FindProgram(name, ProgramSearchPath()).empty();
}

namespace {

// A killed process keeps its stat entry until its parent collects it, so the states Z and X count
// as ended.
bool ProcessRuns(int pid) {
  int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[512];
  ssize_t got = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (got <= 0) return false;
  // "PID (NAME) STATE ...": the name may hold blanks and parentheses.
  std::string stat(buf, static_cast<std::size_t>(got));
  // The last parenthesis ends the name: in "42 (a) b) S" it is at index 8, and the state at 10.
  std::size_t close_paren = stat.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < stat.size() &&
         stat[close_paren + 2] != 'Z' && stat[close_paren + 2] != 'X';
}

}  // namespace

// Polls up to 200 times, 10 ms apart, so a process that stays alive costs about two seconds before
// the answer is true.
bool ProcessStillRuns(int pid) {
  // A killed process may take a moment to end.
  for (int i = 0; i < 200 && ProcessRuns(pid); ++i) usleep(10000);
  return ProcessRuns(pid);
}

}  // namespace diz::testing
