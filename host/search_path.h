// The search path (PATH) as the host's own tools read it: its elements,
// which of them name the same folder wherever the current one is, and the
// search for a program along those. Pure code: the host's check of a
// candidate file is handed in, so the rules of either family can be tested
// anywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace diz {

constexpr char PathListSeparator(HostFamily family) { return family == HostFamily::kWindows ? ';' : ':'; }
static_assert(PathListSeparator(kHostFamily) == kPathListSeparator);

// Whether a PATH element names a folder wherever the current one is: "/..."
// on POSIX; "X:\..." or "\\server\..." on Windows. Empty and relative
// elements name the current directory, which may hold anything.
bool IsAbsolutePathElement(std::string_view element, HostFamily family = kHostFamily);

// The elements of a PATH value, in order, empty ones included.
std::vector<std::string_view> PathElements(std::string_view path_list, HostFamily family = kHostFamily);

// The absolute elements of a PATH value, in order, joined again.
std::string AbsolutePathElements(std::string_view path_list, HostFamily family = kHostFamily);

// The part of a PATH value before its first element that is not absolute:
// what a shell, which looks in the current directory there, searches
// before it does.
std::string_view LeadingAbsoluteElements(std::string_view path_list, HostFamily family = kHostFamily);

// Whether a program name holds a folder, so that it is no name to search
// for but a path ('/' on POSIX; '\', '/' or a drive's ':' on Windows).
bool HoldsFolder(std::string_view name, HostFamily family = kHostFamily);

// The value of NAME in an environment of "NAME=VALUE" entries (the name
// without regard to case on Windows); nothing when it is unset.
std::optional<std::string> ValueIn(const std::vector<std::string>& environment, std::string_view name,
                                   HostFamily family = kHostFamily);

// The PATH value of an environment of "NAME=VALUE" entries (the name
// without regard to case on Windows); kDefaultSearchPath when it has none.
std::string SearchPathOf(const std::vector<std::string>& environment, HostFamily family = kHostFamily);

// The first ELEMENT/name, along the absolute elements of path_list, that
// is_program accepts; empty when there is none, or when name is empty or
// holds a folder.
using ProgramCheck = bool (*)(const std::string& path);
std::string SearchProgram(std::string_view name, std::string_view path_list, ProgramCheck is_program,
                          HostFamily family = kHostFamily);

// Whether two paths name the same place as Windows compares them: letters
// in any case (ASCII), '/' and '\' alike, trailing separators ignored.
bool SameWindowsPath(std::string_view a, std::string_view b);

// The extensions cmd.exe tries for a command name without one when
// PATHEXT is unset or empty.
constexpr std::string_view kDefaultPathExt = ".COM;.EXE;.BAT;.CMD";

// The file cmd.exe runs for a command name: it looks in current_dir
// first, then in each element of path_list in order; in each folder for
// the name as given when it has an extension, else for the name with each
// extension of pathext (kDefaultPathExt when empty) in turn. Empty when
// none is there, or when name holds a folder.
std::string SearchCommand(std::string_view name, std::string_view current_dir, std::string_view path_list,
                          std::string_view pathext, ProgramCheck is_program);

}  // namespace diz
