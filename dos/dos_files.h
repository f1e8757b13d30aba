// File operations by DOS name. A name given by the program finds the host
// file whose name upper-cases to the same text when no file has that exact
// name (only the last component of a path is matched this way), so
// FILES.BBS, KESTO.CFG and FILE_ID.DIZ are found whatever their case on
// disk; a file created anew gets the name as given. This is the one place
// that applies the rule: everything else either goes through here or holds
// a host path that the directory search reported.
#pragma once

#include <string>

#include "host/host.h"

namespace diz {

// The host path that path stands for: itself when it exists or no host
// file matches it, else the matching host file.
std::string HostPathOf(const std::string& path);

int OpenByName(const std::string& path, OpenMode mode, int* handle);
int DeleteByName(const std::string& path);
FileInfo StatByName(const std::string& path);

// Puts the finished file `copy` in the place of `target` with one rename,
// after giving it target's permission bits, so that at no moment is there
// no file of that name. A read-only target is left alone: 5, and the copy
// stays beside it.
int ReplaceByName(const std::string& copy, const std::string& target);

}  // namespace diz
