#include "extract/command.h"

#include "dos/console.h"
#include "host/host.h"
#include "text/text.h"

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
};

bool IsShellSafe(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("_./+,:@%=-").find(c) != std::string_view::npos;
}

constexpr std::string_view kDefaultInterpreter = "/bin/sh";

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
  line += " FILE_ID.DIZ";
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

int RunCommand(const std::string& line) {
  // The unarchiver writes to the same output: what this program has
  // written so far goes first, also when the output is a file.
  TheConsole().Flush();
  Host& host = TheHost();
  const std::vector<std::string> environment = host.Environment();
  std::string interpreter = EnvironmentValue(environment, "COMSPEC");
  if (interpreter.empty()) interpreter = kDefaultInterpreter;
  std::vector<std::string> argv = {interpreter, "-c", line};
  return host.Run(interpreter, argv,
                  ChildEnvironment(environment, StandInDirectory(host.ProgramPath())));
}

}  // namespace diz
