// What both seams to the operating system share: the DOS error codes their
// primitives report (0 is success), the host's constants, and the records
// they hand over. The seams themselves are the file system
// (host/file_system.h) and the processes (host/processes.h); everything with
// DOS meaning (text files, IoStatus, the directory search, name matching) is
// portable code built on top of them, so it can be tested with a fake.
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
  kFileExists = 80,      // a new file of a name that is taken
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

// What stands between the elements of a search path (PATH).
#if defined(_WIN32)
constexpr char kPathListSeparator = ';';
#else
constexpr char kPathListSeparator = ':';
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
  kCreateNew,  // a new file, write access; 80 when the name is taken (by
               // anything, a link included)
};

// Whether an open goes through a symbolic link of that name.
enum class Links { kFollow, kRefuse };

// Whether a delete keeps the read-only rule (5 for a file nobody may
// write) or removes such a file too: the work file, which is never the
// user's to guard.
enum class ReadOnly { kRefuse, kRemove };

// A name that came into a watched directory or left it.
struct NameChange {
  std::string name;
  bool added;  // created or moved in; false: deleted or moved out
};

// Where standard output goes (a file or pipe, or a terminal), and whether
// the locale's character set is UTF-8.
enum class StdoutKind { kFile, kUtf8File, kTerminal, kUtf8Terminal };

struct FileInfo {
  bool exists = false;
  bool is_directory = false;
  bool is_regular = false;  // a regular file, or a link to one
  bool read_only = false;   // no write permission for anybody (Windows:
                            // the read-only attribute)
  bool hidden = false;      // Windows: the hidden or system attribute
  std::uint32_t mode = 0;   // permission bits (Windows: the attributes a
                            // replacement keeps)
  // Which file it is, its size, and when its data and its attributes last
  // changed (of what a link leads to).
  std::uint64_t device = 0;
  std::uint64_t inode = 0;  // the file's number on its device
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  // Owned by neither the running user nor root (Windows: never).
  bool others_own = false;
  // A directory that others may write and where only a name's owner may
  // remove or rename it (POSIX: writable by others, and sticky, as /tmp).
  bool shared_sticky = false;
  // The name itself (not what it leads to):
  bool is_link = false;           // a symbolic link, dangling or not
  bool link_trusted = false;      // a link owned by the running user or root
  std::string link_target;        // what a link holds, as written
  std::uint64_t link_inode = 0;
  std::int64_t link_changed_ns = 0;
};

// One state of a file: which file a path names, its size, and when its
// data and its attributes last changed. Two equal identities of one path
// mean that the file was not replaced, written or truncated in between
// (as far as the file system's clock can tell).
struct FileIdentity {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  // When the path is a symbolic link: the link's own number and change
  // time (the fields above are the file it leads to).
  bool is_link = false;
  std::uint64_t link_inode = 0;
  std::int64_t link_changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity a Stat of the path tells. A dangling link exists as a link
// only.
inline FileIdentity IdentityOf(const FileInfo& info) {
  FileIdentity id;
  id.exists = info.exists || info.is_link;
  if (info.exists) {
    id.device = info.device;
    id.inode = info.inode;
    id.size = info.size;
    id.modified_ns = info.modified_ns;
    id.changed_ns = info.changed_ns;
  }
  id.is_link = info.is_link;
  id.link_inode = info.link_inode;
  id.link_changed_ns = info.link_changed_ns;
  return id;
}

// The entry of a shared module that stands for a program, in the form of
// main: argc, then argv with a null pointer after the last one.
using ModuleEntry = int (*)(int argc, char** argv);

// A program run as a function in a child process of this one: the
// function named symbol (a ModuleEntry) of the shared module at module,
// which only the child loads.
struct ChildRun {
  std::string module;
  std::string symbol;
  std::vector<std::string> argv;
  std::vector<std::string> environment;  // "NAME=VALUE", as for Run
  bool output_to_null = false;  // standard output on the null device
  int seconds = 0;              // then the child is killed; 0: no limit
};

// Opens any of the standard handles 0, 1 and 2 that is closed on the null
// device, so that no file opened later takes its place. First thing in main.
void OpenClosedStandardHandles();

// The program's parameters as the host hands them over (on Windows: from
// the UTF-16 command line, in the OEM code page).
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace diz
