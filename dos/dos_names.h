// Names as DOS sees them: host names are reported upper-cased, and a name
// given by the program finds the host file whose name upper-cases to the
// same text when no file has that exact name. Only the last component of a
// path is matched this way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace diz {

// The name in the host's lower case, the spelling tried first.
std::string LowerCaseCandidate(std::string_view name);

// The host name of the regular file in dir (empty: the current directory)
// whose name upper-cases to dos_name; the first in byte order when there
// are several. The run's directory cache makes repeated lookups cheap.
std::optional<std::string> FindByDosName(const std::string& dir, const std::string& dos_name);

// Only the by-name file operations (dos_files) call these.
// For a path that names nothing (not even a dangling link): the regular
// file of its directory that ResolveDosName would take instead, if any.
std::optional<std::string> OtherSpelling(const std::string& path);

// The host path that path names: path itself when it exists (as anything,
// a dangling link included) or when no regular file of its directory
// upper-cases to its name; else that file: its lower-case spelling when
// there is one, otherwise the first in ascending byte order of host names.
std::string ResolveDosName(const std::string& path);

}  // namespace diz
