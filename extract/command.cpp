#include "extract/command.h"

#include <functional>
#include <map>

#include "dos/console.h"
#include "host/host.h"
#include "host/process.h"
#include "text/text.h"
#include "unarchiver/run.h"

namespace diz {

namespace {

constexpr std::string_view kWorkFileName = "FILE_ID.DIZ";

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
};

bool IsShellSafe(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("_./+,:@%=-").find(c) != std::string_view::npos;
}

constexpr std::string_view kDefaultInterpreter = "/bin/sh";

std::string InterpreterOf(const std::vector<std::string>& environment) {
  std::string interpreter = EnvironmentValue(environment, "COMSPEC");
  return interpreter.empty() ? std::string(kDefaultInterpreter) : interpreter;
}

// What this run decided: for which inputs, and per program name whether
// the stand-in runs in a child of this program.
struct DirectChoice {
  std::string interpreter, path, standin_dir;
  std::map<std::string, bool, std::less<>> direct;
};
DirectChoice choice;

bool RunsDirectly(std::string_view program, const std::string& interpreter, const std::string& path,
                  const std::string& standin_dir) {
  if (interpreter != choice.interpreter || path != choice.path || standin_dir != choice.standin_dir)
    choice = DirectChoice{interpreter, path, standin_dir, {}};
  auto known = choice.direct.find(program);
  if (known != choice.direct.end()) return known->second;
  const bool direct = interpreter == kDefaultInterpreter && StandInComesFirst(program, path, standin_dir);
  choice.direct.emplace(std::string(program), direct);
  return direct;
}

}  // namespace

std::string_view CommandText(ArchiveKind kind) {
  return kind <= kLastKind ? kCommands[kind].text : std::string_view();
}

bool HasNullSuffix(ArchiveKind kind) { return kind <= kLastKind && kCommands[kind].null_suffix; }

std::string QuoteForShell(std::string_view path) {
  const std::string word = NotAnOption(path);
  bool safe = !word.empty();
  for (char c : word) safe = safe && IsShellSafe(c);
  if (safe) return word;
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted.push_back(c);
  }
  quoted += "'";
  return quoted;
}

std::string BuildCommandLine(ArchiveKind kind, std::string_view archive_path) {
  std::string line(CommandText(kind));
  line += ' ';
  line += QuoteForShell(archive_path);
  line += ' ';
  line += kWorkFileName;
  if (HasNullSuffix(kind)) line += kNullSuffix;
  return line;
}

std::string StandInDirectory(std::string_view program_path) {
  std::string_view bin = DirectoryOf(program_path);  // ".../bin/"
  if (!bin.empty()) bin.remove_suffix(1);
  return std::string(DirectoryOf(bin)) + "libexec/diztools";
}

std::string EnvironmentValue(const std::vector<std::string>& environment, std::string_view name) {
  for (const std::string& entry : environment)
    if (entry.size() > name.size() && entry[name.size()] == '=' && entry.compare(0, name.size(), name) == 0)
      return entry.substr(name.size() + 1);
  return std::string();
}

std::string AbsolutePathElements(std::string_view path) {
  std::string out;
  while (true) {
    const std::size_t colon = path.find(':');
    const std::string_view element = path.substr(0, colon);
    if (!element.empty() && element[0] == '/') {
      if (!out.empty()) out += ':';
      out += element;
    }
    if (colon == std::string_view::npos) return out;
    path.remove_prefix(colon + 1);
  }
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& environment,
                                          std::string_view dir) {
  std::vector<std::string> out;
  bool have_path = false;
  auto path_entry = [&](std::string_view value) {
    std::string path = AbsolutePathElements(std::string(value) + ":" + std::string(dir));
    // An empty PATH would name the current directory again.
    return "PATH=" + (path.empty() ? std::string(kDefaultSearchPath) : path);
  };
  for (const std::string& entry : environment) {
    if (entry.rfind("PATH=", 0) == 0) {
      if (have_path) continue;
      have_path = true;
      out.push_back(path_entry(std::string_view(entry).substr(5)));
    } else {
      out.push_back(entry);
    }
  }
  if (!have_path) out.push_back(path_entry(kDefaultSearchPath));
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
  argv.emplace_back(kWorkFileName);
  return argv;
}

bool StandInComesFirst(std::string_view program, std::string_view path_list,
                       std::string_view standin_dir) {
  std::string dir(standin_dir);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  for (std::size_t start = 0; start <= path_list.size();) {
    std::size_t colon = path_list.find(':', start);
    if (colon == std::string_view::npos) colon = path_list.size();
    std::string element(path_list.substr(start, colon - start));
    start = colon + 1;
    if (element.empty() || element[0] != '/') return false;
    if (FindProgram(program, element).empty()) continue;
    while (element.size() > 1 && element.back() == '/') element.pop_back();
    return element == dir;
  }
  return false;
}

int RunCommand(const std::string& line) {
  // The unarchiver writes to the same output: what this program has
  // written so far goes first, also when the output is a file.
  TheConsole().Flush();
  Host& host = TheHost();
  const std::vector<std::string> environment = host.Environment();
  const std::string interpreter = InterpreterOf(environment);
  std::vector<std::string> argv = {interpreter, "-c", line};
  return host.Run(interpreter, argv,
                  ChildEnvironment(environment, StandInDirectory(host.ProgramPath())));
}

int RunUnarchiver(ArchiveKind kind, std::string_view archive_path) {
  Host& host = TheHost();
  const std::vector<std::string> environment = host.Environment();
  const std::string standin_dir = StandInDirectory(host.ProgramPath());
  std::vector<std::string> child_environment = ChildEnvironment(environment, standin_dir);
  const std::string interpreter = InterpreterOf(environment);
  std::vector<std::string> argv = CommandArguments(kind, archive_path);
  if (!argv.empty() &&
      RunsDirectly(argv[0], interpreter, EnvironmentValue(child_environment, "PATH"), standin_dir)) {
    TheConsole().Flush();
    ChildRun run;
    run.entry = unarc::StandInMain;
    run.argv = std::move(argv);
    run.environment = std::move(child_environment);
    run.output_to_null = HasNullSuffix(kind);
    run.seconds = unarc::kStandInSeconds;
    int status = host.RunInChild(run);
    if (status != kInvalidFunction) return status;
    // This host cannot: the shell from now on.
    choice.direct[run.argv[0]] = false;
  }
  return RunCommand(BuildCommandLine(kind, archive_path));
}

}  // namespace diz
