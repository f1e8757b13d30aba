#include "extract/command.h"

#include <functional>
#include <map>

#include "dos/console.h"
#include "extract/description.h"
#include "extract/program_run.h"
#include "host/processes.h"
#include "host/search_path.h"
#include "text/text.h"
#include "unarchiver/extract_module.h"
#include "unarchiver/status.h"

namespace diz {

namespace {

struct KindCommand {
  std::string_view text;
  bool null_suffix;
};

constexpr KindCommand kCommands[kLastKind + 1] = {
    {"", false},
    {"DWC.EXE e", true},
    {"ZOO.EXE eO", true},
    {"PKUNZIP.EXE -o -ed -3 --", true},
    {"PKUNPAK.EXE -r", true},
    {"PAK.EXE E /WA", true},
    {"LHA.EXE e /cm", false},
    {"ARJ.EXE e -c -y", true},
    {"SQZ.EXE e /o1", false},
    {"RAR.EXE e", true},
    {"UC.EXE e", true},
    {"JAR16 e -y", true},
    {"ACE e -yo", true},
    // Today's kinds, in 7-Zip's and tar's syntax, under names no system
    // ships (neither Windows' own tar.exe nor a 7z.exe stands in their way).
    {"UN7Z e -y", true},
    {"UNTAR -xf", true},
};

bool IsShellSafe(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("_./+,:@%=-").find(c) != std::string_view::npos;
}

// Narrower than the shell's set: '%' starts a variable for cmd.exe, and ',' and '=' can separate
// words there, so names holding them get quoted.
bool IsCmdSafe(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("_.\\/:+-").find(c) != std::string_view::npos;
}

bool SameName(std::string_view a, std::string_view b, bool ignore_case) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (ignore_case) {
      if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
      if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    }
    if (x != y) return false;
  }
  return true;
}

// Whether entry is "NAME=..." for this name.
bool IsEntryOf(const std::string& entry, std::string_view name, const CommandSyntax& syntax) {
  // The length test comes first, so the '=' is looked up inside the entry. The '=' must follow the
  // name at once: "COMSPECX=..." has an 'X' at index 7 and is no entry of COMSPEC.
  return entry.size() > name.size() && entry[name.size()] == '=' &&
         SameName(std::string_view(entry).substr(0, name.size()), name, syntax.names_ignore_case);
}

std::string InterpreterOf(const std::vector<std::string>& environment) {
  std::string interpreter = EnvironmentValue(environment, "COMSPEC");
  return interpreter.empty() ? std::string(kHostCommands.default_interpreter) : interpreter;
}

// Whether a status is a start that failed for a program that is there.
bool FailedToStart(int status) {
  return status != kOk && status != kInterrupted && status != kInvalidFunction && status != kFileNotFound &&
         status != kPathNotFound;
}

// Whether the interpreter, as the stand-in's search decides it, would do
// nothing but start the stand-in for program (POSIX: /bin/sh that finds
// it first on PATH; Windows: the system's cmd.exe that would run the
// stand-in's own copy): then its exit code is the stand-in's.
bool StandInRunsThere(std::string_view program, const std::string& interpreter, const std::string& path,
                      const std::string& pathext, const std::string& standin_dir) {
  if (kHostFamily == HostFamily::kWindows)
    return CmdRunsStandIn(program, interpreter, SystemInterpreter(), path, pathext, standin_dir, IsProgramFile);
  return interpreter == SystemInterpreter() && StandInComesFirst(program, path, standin_dir);
}

bool RunsDirectly(std::string_view program, const std::string& interpreter, const std::string& path,
                  const std::string& pathext, const std::string& standin_dir) {
  DirectChoice once;
  DirectChoice& choice = ActiveRun() != nullptr ? ActiveRun()->direct : once;
  if (interpreter != choice.interpreter || path != choice.path || pathext != choice.pathext ||
      standin_dir != choice.standin_dir)
    choice = DirectChoice{interpreter, path, pathext, standin_dir, {}, true};
  if (!choice.child_can_run) return false;
  auto known = choice.direct.find(program);
  if (known != choice.direct.end()) return known->second;
  const bool direct = StandInRunsThere(program, interpreter, path, pathext, standin_dir);
  choice.direct.emplace(std::string(program), direct);
  return direct;
}

}  // namespace

// The null suffixes begin with a blank because BuildCommandLine appends them straight after the
// work file's name.
const CommandSyntax kPosixCommands{" >/dev/null", "/bin/sh", "-c", HostFamily::kPosix, false, QuoteForShell};
const CommandSyntax kCmdCommands{" >NUL", "cmd.exe", "/C", HostFamily::kWindows, true, QuoteForCmd};
const CommandSyntax& kHostCommands =
    kHostFamily == HostFamily::kWindows ? kCmdCommands : kPosixCommands;

std::string_view CommandText(ArchiveKind kind) {
  return kind <= kLastKind ? kCommands[kind].text : std::string_view();
}

bool HasNullSuffix(ArchiveKind kind) { return kind <= kLastKind && kCommands[kind].null_suffix; }

std::string QuoteForShell(std::string_view path) {
  // The prefix goes on before the test and the quoting, so it ends up inside the quotes: "-X
  // Y.ZIP" becomes './-X Y.ZIP'.
  const std::string word = NotAnOption(path, kPosixPaths);
  // An empty word counts as unsafe and comes out as '', since bare it would vanish from the
  // command line.
  bool safe = !word.empty();
  for (char c : word) safe = safe && IsShellSafe(c);
  if (safe) return word;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, stands escaped
  // outside and opens it again: IT'S becomes 'IT'\''S'.
  for (char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted.push_back(c);
  }
  quoted += "'";
  return quoted;
}

std::string QuoteForCmd(std::string_view path) {
  const std::string word = NotAnOption(path, kDosPaths);
  bool safe = !word.empty();
  for (char c : word) safe = safe && IsCmdSafe(c);
  if (safe) return word;
  if (word.empty()) return "\"\"";
  // A '%' or '!' stands outside the quotes, each next to a quote that
  // cmd.exe keeps: the name between two of them starts and ends with a
  // quote, which no variable's name does, so nothing is expanded, and the
  // program's parser drops the quotes. No quoted piece is ever empty, so
  // no "" appears for that parser to read as a quote character.
  std::string out;
  bool quoted = false;
  std::size_t backslashes = 0;  // the run of backslashes just written in quotes
  for (char c : word) {
    const bool outside = c == '%' || c == '!' || c == '"';
    if (outside && quoted) {
      out.append(backslashes, '\\');  // doubled before a quote, they stay themselves
      out += '"';
      quoted = false;
    }
    if (outside) {
      // The caret keeps cmd.exe from taking the quote as the start of a quoted piece, and the
      // backslash tells the program's parser that it is part of the name.
      out += c == '"' ? "\\^\"" : std::string(1, c);
      continue;
    }
    if (!quoted) {
      out += '"';
      quoted = true;
      backslashes = 0;
    }
    out += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  if (quoted) {
    // The last piece needs the same doubling: a name ending in one backslash would otherwise
    // escape the closing quote.
    out.append(backslashes, '\\');
    out += '"';
  }
  return out;
}

std::string BuildCommandLine(ArchiveKind kind, std::string_view archive_path,
                             const CommandSyntax& syntax) {
  std::string line(CommandText(kind));
  line += ' ';
  line += syntax.quote(archive_path);
  line += ' ';
  line += kWorkFile;
  if (HasNullSuffix(kind)) line += syntax.null_suffix;
  return line;
}

std::string InstalledStandInsDirectory(std::string_view program_path, const PathSyntax& paths) {
  std::string_view bin = DirectoryOf(program_path, paths);  // ".../bin/"
  if (!bin.empty()) bin.remove_suffix(1);
  return std::string(DirectoryOf(bin, paths)) + "libexec" + paths.separator + "diztools";
}

std::string EnvironmentValue(const std::vector<std::string>& environment, std::string_view name,
                             const CommandSyntax& syntax) {
  for (const std::string& entry : environment)
    if (IsEntryOf(entry, name, syntax)) return entry.substr(name.size() + 1);
  return std::string();
}

std::string AbsolutePathElements(std::string_view path, const CommandSyntax& syntax) {
  // The HostFamily argument selects the other overload, so this does not call itself.
  return diz::AbsolutePathElements(path, syntax.family);
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& environment,
                                          std::string_view dir, const CommandSyntax& syntax) {
  std::vector<std::string> out;
  bool have_path = false;
  // The entry keeps the name's spelling (Windows writes Path).
  auto path_entry = [&](std::string_view name, std::string_view value) {
    // The directory is joined on before the filter runs, so a relative dir is left out too, and an
    // empty value leaves no empty element in front.
    std::string path = AbsolutePathElements(std::string(value) + PathListSeparator(syntax.family) + std::string(dir), syntax);
    // An empty PATH would name the current directory again.
    return std::string(name) + (path.empty() ? std::string(kDefaultSearchPath) : path);
  };
  for (const std::string& entry : environment) {
    if (IsEntryOf(entry, "PATH", syntax)) {
      // The first entry wins, as in EnvironmentValue; later ones are dropped so that the child
      // sees a single PATH.
      if (have_path) continue;
      have_path = true;
      // Five characters are the name and its '=', in whatever case they were written.
      out.push_back(path_entry(entry.substr(0, 5), std::string_view(entry).substr(5)));
    } else {
      out.push_back(entry);
    }
  }
  if (!have_path) out.push_back(path_entry("PATH=", kDefaultSearchPath));
  return out;
}

std::vector<std::string> CommandArguments(ArchiveKind kind, std::string_view archive_path) {
  std::vector<std::string> argv;
  std::string_view text = CommandText(kind);
  for (std::size_t start = 0; start < text.size();) {
    std::size_t blank = text.find(' ', start);
    if (blank == std::string_view::npos) blank = text.size();
    argv.emplace_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  argv.push_back(NotAnOption(archive_path));
  argv.emplace_back(kWorkFile);
  return argv;
}

bool CmdRunsStandIn(std::string_view program, std::string_view comspec, std::string_view system_cmd,
                    std::string_view path_list, std::string_view pathext, std::string_view standin_dir,
                    ProgramCheck is_program) {
  if (!SameWindowsPath(comspec, system_cmd)) return false;
  const std::string found = SearchCommand(program, ".", path_list, pathext, is_program);
  // The stand-ins' copies of JAR16 and ACE are JAR16.EXE and ACE.EXE.
  std::string own = std::string(standin_dir) + "\\" + std::string(program);
  if (program.find('.') == std::string_view::npos) own += ".EXE";
  return !found.empty() && SameWindowsPath(found, own);
}

bool StandInComesFirst(std::string_view program, std::string_view path_list,
                       std::string_view standin_dir) {
  // The shell looks in the current directory at the first element that is
  // not absolute: only the elements before it count.
  const std::string found = FindProgram(program, LeadingAbsoluteElements(path_list));
  if (found.empty()) return false;
  auto without_trailing_slashes = [](std::string_view dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
    return dir;
  };
  // What precedes the program's name in the found path is its directory, still with the slash,
  // hence the trimming on both sides.
  const std::string_view dir = std::string_view(found).substr(0, found.size() - program.size());
  return without_trailing_slashes(dir) == without_trailing_slashes(standin_dir);
}

int RunCommand(const std::string& line, int* exit_code) {
  // The unarchiver writes to the same output: what this program has
  // written so far goes first, also when the output is a file.
  TheConsole().Flush();
  Processes& processes = TheProcesses();
  const std::vector<std::string> environment = processes.Environment();
  const std::string interpreter = InterpreterOf(environment);
  std::vector<std::string> argv = {interpreter, std::string(kHostCommands.run_switch), line};
  return processes.Run(interpreter, argv,
                       ChildEnvironment(environment, InstalledStandInsDirectory(processes.ProgramPath())), exit_code);
}

bool StopsTheRun(const UnarchiverRun& run) {
  return FailedToStart(run.status) || run.standin_exit == static_cast<int>(unarc::Exit::kCannotWrite) ||
         run.standin_exit == static_cast<int>(unarc::Exit::kHostFailure);
}

UnarchiverRun RunUnarchiver(ArchiveKind kind, std::string_view archive_path) {
  Processes& processes = TheProcesses();
  const std::vector<std::string> environment = processes.Environment();
  const std::string standin_dir = InstalledStandInsDirectory(processes.ProgramPath());
  std::vector<std::string> child_environment = ChildEnvironment(environment, standin_dir);
  const std::string interpreter = InterpreterOf(environment);
  std::vector<std::string> argv = CommandArguments(kind, archive_path);
  const std::string path = EnvironmentValue(child_environment, "PATH");
  const std::string pathext = EnvironmentValue(child_environment, "PATHEXT");
  UnarchiverRun result;
  int exit_code = -1;
  if (!argv.empty() && RunsDirectly(argv[0], interpreter, path, pathext, standin_dir)) {
    TheConsole().Flush();
    ChildRun run;
    run.module = standin_dir + kHostPaths.separator + unarc::kExtractModule;
    run.symbol = unarc::kExtractEntry;
    run.argv = argv;
    run.environment = child_environment;
    run.output_to_null = HasNullSuffix(kind);
    run.seconds = unarc::kStandInSeconds;
    result.status = StartedOnceMore([&] { return processes.RunInChild(run, &exit_code); }, FailedToStart);
    if (result.status != kInvalidFunction) {
      if (result.status == kOk) result.standin_exit = exit_code;
      return result;
    }
    // This host cannot, or the module is missing or broken: the shell
    // from now on.
    if (ActiveRun() != nullptr) ActiveRun()->direct.child_can_run = false;
  }
  const std::string line = BuildCommandLine(kind, archive_path);
  result.status = StartedOnceMore([&] { return RunCommand(line, &exit_code); }, FailedToStart);
  if (result.status == kOk && !argv.empty() && StandInRunsThere(argv[0], interpreter, path, pathext, standin_dir))
    result.standin_exit = exit_code;
  return result;
}

}  // namespace diz
