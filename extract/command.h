// The unarchiver command lines and running them through the interpreter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "extract/archive_kind.h"
#include "host/host.h"
#include "host/search_path.h"
#include "text/text.h"

namespace diz {

// How the host's interpreter takes a command line: the POSIX shell, or
// cmd.exe on Windows (the DOS form).
struct CommandSyntax {
  std::string_view null_suffix;          // sends the unarchiver's output away
  std::string_view default_interpreter;  // when COMSPEC is unset or empty
  std::string_view run_switch;           // INTERPRETER SWITCH LINE
  HostFamily family;                     // whose PATH rules (separator, absolute elements)
  bool names_ignore_case;                // of environment variables
  std::string (*quote)(std::string_view path);  // the archive path as one word
};
extern const CommandSyntax kPosixCommands;
extern const CommandSyntax kCmdCommands;
extern const CommandSyntax& kHostCommands;

// The command text of a kind ("PKUNZIP.EXE -o -ed -3 --"); empty for 0.
std::string_view CommandText(ArchiveKind kind);
// Whether the kind's command line ends with the null-device suffix (the
// LHA and SQZ unarchivers write to the program's own output).
bool HasNullSuffix(ArchiveKind kind);

// The archive path as one word for the POSIX shell: unchanged when it holds
// only A-Za-z0-9_./+,:@%=-, else in single quotes (each ' as '\''); with
// "./" in front when it begins with '-', so it cannot read as an option.
std::string QuoteForShell(std::string_view path);

// The archive path as one word for cmd.exe and the program it starts:
// unchanged when it holds only A-Za-z0-9_.\/:+-, else in double quotes.
// cmd.exe expands %NAME% (and !NAME! when delayed expansion is on) even
// inside quotes, so each '%' and '!' stands outside them, where what lies
// between two of them is a quoted piece: a name no variable has. The
// program then joins the pieces into one argument. With ".\" in front
// when it begins with '-'.
std::string QuoteForCmd(std::string_view path);

// command text, blank, the quoted archive path, " FILE_ID.DIZ", suffix.
std::string BuildCommandLine(ArchiveKind kind, std::string_view archive_path,
                             const CommandSyntax& syntax = kHostCommands);

// The directory the unarchiver stand-ins are installed in beside the
// program, from the program's own path: PREFIX/bin/PROGRAM gives
// PREFIX/libexec/diztools.
std::string InstalledStandInsDirectory(std::string_view program_path, const PathSyntax& paths = kHostPaths);

// The value of NAME in an environment of "NAME=VALUE" entries; empty when
// it is unset.
std::string EnvironmentValue(const std::vector<std::string>& environment, std::string_view name,
                             const CommandSyntax& syntax = kHostCommands);

// The absolute elements of a PATH value, in order: empty and relative
// ones name the current directory, which may be the area itself.
std::string AbsolutePathElements(std::string_view path, const CommandSyntax& syntax = kHostCommands);

// The interpreter's environment: this program's, with dir appended to PATH
// and only the absolute elements of PATH kept.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& environment,
                                          std::string_view dir,
                                          const CommandSyntax& syntax = kHostCommands);

// The arguments the shell makes of BuildCommandLine's line: the program
// name, its options, the archive path (with "./" before a leading '-') and
// "FILE_ID.DIZ".
std::vector<std::string> CommandArguments(ArchiveKind kind, std::string_view archive_path);

// Whether the first directory of path_list (the interpreter's PATH) that
// holds an executable called program is standin_dir. Any element that is
// not absolute before it gives false: the shell would look in the current
// directory there.
bool StandInComesFirst(std::string_view program, std::string_view path_list,
                       std::string_view standin_dir);

// Whether cmd.exe as COMSPEC would do nothing but start the stand-in for
// program: comspec is the system's cmd.exe (system_cmd, compared as
// Windows compares paths), and the file cmd.exe finds for the name (the
// current directory first, then path_list; with the extensions of pathext
// for a name without one: SearchCommand) is the stand-in's own copy in
// standin_dir. is_program tells which files are there.
bool CmdRunsStandIn(std::string_view program, std::string_view comspec, std::string_view system_cmd,
                    std::string_view path_list, std::string_view pathext, std::string_view standin_dir,
                    ProgramCheck is_program);

// Runs line through COMSPEC (/bin/sh, or cmd.exe on Windows, when unset or
// empty) as "INTERPRETER -c LINE" ("/C LINE" on Windows) and waits;
// returns DosStatus, 0 when the interpreter ran and ended, whatever its
// exit code (in *exit_code when given: -1 when it did not end by itself).
int RunCommand(const std::string& line, int* exit_code = nullptr);

// How an unarchiver's run ended: the DosStatus as RunCommand gives it, and
// the stand-in's exit code where this program knows that the stand-in ran
// (its extraction in a child of this program, or the interpreter the
// stand-in's own search decision leads to), else -1.
struct UnarchiverRun {
  int status = kOk;
  int standin_exit = -1;
};

// Whether the run is to stop before this file gets an entry: the
// interpreter or the child could not be started, or the stand-in could
// not write the work file whole or start a back end that is installed.
bool StopsTheRun(const UnarchiverRun& run);

// Runs the unarchiver of kind for the archive as RunCommand runs its
// command line. Where the interpreter would only start the stand-in
// (/bin/sh that finds it first on PATH; the system's cmd.exe that would
// run its copy: CmdRunsStandIn), the stand-in's extraction runs in a
// child process of this program instead, with the same arguments,
// environment, output and result. Decided once per program name while the
// environment stays the same. A start that fails (other than for a
// program not found) is tried once more after a pause.
UnarchiverRun RunUnarchiver(ArchiveKind kind, std::string_view archive_path);

}  // namespace diz
