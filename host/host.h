// The seam to the operating system: a handful of primitives. Everything with
// DOS meaning (text files, IoStatus, the directory search, name matching) is
// portable code built on top of these, so it can be tested with a fake.
// Every primitive reports failures as DOS error codes (0 is success).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace diz {

// DOS error codes the callers test.
enum DosError : int {
  kOk = 0,
  kInvalidFunction = 1,  // the host has no such service
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kNoMoreFiles = 18,
  kReadPastEnd = 100,    // short read
  kDiskFull = 101,       // short write
  kWriteProtected = 150, // critical errors are 150 + the device error
  kWriteFault = 160,
  kReadFault = 161,
  kGeneralFailure = 162,
  kInterrupted = 255,    // a run the user's Ctrl-C ended (the exit code after Ctrl-C)
};

// Whether the host's file system ignores the case of names, as DOS did.
#if defined(_WIN32)
constexpr bool kHostNamesIgnoreCase = true;
#else
constexpr bool kHostNamesIgnoreCase = false;
#endif

// The search path a program runs with when the environment has no PATH,
// as for execvp(3).
#if defined(_WIN32)
constexpr const char* kDefaultSearchPath = "";
#else
constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";
#endif

// The family of the host, for the portable code that must write what the
// host's own tools read: paths, command lines, search paths.
enum class HostFamily { kPosix, kWindows };
#if defined(_WIN32)
constexpr HostFamily kHostFamily = HostFamily::kWindows;
#else
constexpr HostFamily kHostFamily = HostFamily::kPosix;
#endif

// Whether a name that begins with '.' counts as hidden (POSIX); Windows
// hides files by their attribute instead.
constexpr bool kHostDotNamesHidden = kHostFamily == HostFamily::kPosix;

enum class OpenMode {
  kRead,    // existing regular file, read-only access
  kCreate,  // create or truncate, write access
  kAppend,  // existing regular file, read and write access; every write
            // goes to the end of the file as it is at that moment
};

// Whether an open goes through a symbolic link of that name.
enum class Links { kFollow, kRefuse };

// A name that came into a watched directory or left it.
struct NameChange {
  std::string name;
  bool added;  // created or moved in; false: deleted or moved out
};

// Where standard output goes: a file or pipe, or a terminal, whose locale's
// character set may be UTF-8.
enum class StdoutKind { kFile, kTerminal, kUtf8Terminal };

struct FileInfo {
  bool exists = false;
  bool is_directory = false;
  bool is_regular = false;  // a regular file, or a link to one
  bool read_only = false;   // no write permission for anybody (Windows:
                            // the read-only attribute)
  bool hidden = false;      // Windows: the hidden or system attribute
  std::uint32_t mode = 0;   // permission bits (Windows: the attributes a
                            // replacement keeps)
  // The name itself (not what it leads to):
  bool is_link = false;           // a symbolic link, dangling or not
  bool link_trusted = false;      // a link owned by the running user or root
  std::string link_target;        // what a link holds, as written
};

// One state of a file: which file a path names, its size, and when its
// data and its attributes last changed. Two equal identities of one path
// mean that the file was not replaced, written or truncated in between
// (as far as the file system's clock can tell).
struct FileIdentity {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;  // the file's number on its device
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // data
  std::int64_t changed_ns = 0;   // data or attributes
  // When the path is a symbolic link: the link's own number and change
  // time (the fields above are the file it leads to).
  bool is_link = false;
  std::uint64_t link_inode = 0;
  std::int64_t link_changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A function that stands for a program: given the program's argv, it does
// what the program would and returns its exit code.
using ProgramEntry = int (*)(const std::vector<std::string>& argv);

// The same in a shared module, in the form of main: argc, then argv with
// a null pointer after the last one.
using ModuleEntry = int (*)(int argc, char** argv);

// A program run as a function in a child process of this one: entry, or
// when that is null, the function named symbol (a ModuleEntry) of the
// shared module at module, which only the child loads.
struct ChildRun {
  ProgramEntry entry = nullptr;
  std::string module;
  std::string symbol;
  std::vector<std::string> argv;
  std::vector<std::string> environment;  // "NAME=VALUE", as for Run
  bool output_to_null = false;  // standard output on the null device
  int seconds = 0;              // then the child is killed; 0: no limit
};

class Host {
 public:
  virtual ~Host() = default;

  // Names of the regular files in dir (links to regular files included),
  // as the host spells them, in no particular order. 3 when dir is missing
  // or no directory.
  virtual int ListRegularFiles(const std::string& dir, std::vector<std::string>* names) = 0;
  virtual FileInfo Stat(const std::string& path) = 0;
  // The identity of the file path names, and of the link when it is one,
  // with one call to the system for a file that is no link: for telling
  // cheaply whether a file changed.
  virtual FileIdentity Identify(const std::string& path) = 0;

  // Watches dir for names that come and go, so that a listing of it can be
  // kept current without reading the directory again. -1 when the host
  // cannot watch it.
  virtual int WatchDirectory(const std::string& dir) = 0;
  // The changes since the last call, in order. False when the watch lost
  // track (too many changes at once, or the directory itself went): the
  // listing must be read anew.
  virtual bool DirectoryChanges(int watch, std::vector<NameChange>* changes) = 0;
  virtual void Unwatch(int watch) = 0;

  // Opens never block: a name that is a FIFO, device, socket or directory
  // is refused with 5 when it is to be read (kRead, kAppend); kCreate
  // refuses directories only. With Links::kRefuse a link of that name
  // fails the open instead of being followed.
  virtual int Open(const std::string& path, OpenMode mode, Links links, int* handle) = 0;
  // Open, and the size the file had when it was opened.
  virtual int OpenSized(const std::string& path, OpenMode mode, Links links, int* handle,
                        std::uint64_t* size) {
    int code = Open(path, mode, links, handle);
    if (code != kOk) return code;
    code = Size(*handle, size);
    if (code != kOk) {
      Close(*handle);
      *handle = -1;
    }
    return code;
  }
  virtual int Read(int handle, char* buffer, std::size_t size, std::size_t* got) = 0;
  // Read from position on (got as for Read); where the next Read starts
  // is unspecified afterwards.
  virtual int ReadAt(int handle, std::uint64_t position, char* buffer, std::size_t size, std::size_t* got) {
    *got = 0;
    int code = Seek(handle, position);
    return code != kOk ? code : Read(handle, buffer, size, got);
  }
  virtual int Write(int handle, const char* data, std::size_t size) = 0;
  virtual int Seek(int handle, std::uint64_t position) = 0;
  virtual int Size(int handle, std::uint64_t* size) = 0;
  virtual int Truncate(int handle, std::uint64_t size) = 0;
  virtual int Sync(int handle) = 0;
  virtual int Close(int handle) = 0;

  // Removes the name; a link goes, not what it leads to. A read-only
  // file (the name's own mode: a link never is) is refused with 5.
  virtual int Delete(const std::string& path) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Never through a link: a link of that name is refused with 5.
  virtual int SetPermissions(const std::string& path, std::uint32_t mode) = 0;

  // An exclusive lock on the directory (empty: the current one), held
  // until Unlock or the end of the program; waits while another process
  // holds it. A directory this process holds already is counted once
  // more, so nested locks of one directory never wait for themselves.
  virtual int LockDirectory(const std::string& dir, int* lock) = 0;
  virtual void Unlock(int lock) = 0;

  // Runs program (looked up on PATH when it holds no '/') with argv and the
  // given environment, and waits for it; the interrupt keys do not end
  // this program meanwhile. 0 when it was started and has ended, whatever
  // its exit code; kInterrupted when Ctrl-C or Ctrl-\ came meanwhile or
  // ended it (killed by SIGINT or SIGQUIT, or a shell's exit code 130 or
  // 131); else 2 (not found), 8, or 5.
  // On Windows a program gets one command line: argv[0] quoted, then the
  // other elements as given, each after a blank, as a DOS command tail
  // (the interpreter parses its own tail; the caller has quoted what
  // needs it).
  virtual int Run(const std::string& program, const std::vector<std::string>& argv,
                  const std::vector<std::string>& environment) = 0;

  // Runs entry(argv) in a child process of this program, which stands for
  // the program started with that environment in the current directory,
  // without starting a program image. The child may be kept for the next
  // call of the same entry; a crash, a hang (past `seconds`) or whatever
  // it leaves running ends with the child, never with this program.
  // Results as Run; kInvalidFunction where the host cannot do it, or the
  // module or its entry cannot be loaded (the caller then starts the
  // program itself).
  virtual int RunInChild(const ChildRun& run) = 0;

  virtual std::string ProgramPath() = 0;  // resolved path of the executable
  virtual std::vector<std::string> Environment() = 0;  // "NAME=VALUE"

  // The bytes may be held back for a while (never from a child the host
  // starts, nor past Exit or Ctrl-C); a failure may show in a later call.
  virtual int WriteStdout(const char* data, std::size_t size) = 0;
  // Writes out what WriteStdout holds back; the code of a failed write.
  virtual int FlushStdout() { return kOk; }
  virtual StdoutKind Stdout() = 0;
  // Ctrl-C and Ctrl-\ end the program with 255 and no message.
  virtual void InstallInterruptHandlers() = 0;
  [[noreturn]] virtual void Exit(int code) = 0;

  // How many calls on files and directories (all of the above but the
  // writes to standard output) this host has made so far. A caller that
  // sees the count it saw before knows that the program has read, written
  // and looked at no file in between: nothing it knows can be older than
  // its last look, and no file it wrote could have made anyone change
  // another.
  virtual std::uint64_t FileCalls() = 0;
};

// Opens any of the standard handles 0, 1 and 2 that is closed on the null
// device, so that no file opened later takes its place. First thing in main.
void OpenClosedStandardHandles();

// The program's parameters as the host hands them over (on Windows: from
// the UTF-16 command line, in the OEM code page).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The host every DOS service uses: the real one unless a test set another.
Host& TheHost();
void SetHost(Host* host);  // nullptr restores the real host

}  // namespace diz
