// File operations by DOS name. A name given by the program finds the host
// file whose name upper-cases to the same text when no file has that exact
// name (only the last component of a path is matched this way), so
// FILES.BBS, KESTO.CFG and FILE_ID.DIZ are found whatever their case on
// disk; a file created anew gets the name as given. This is the one place
// that applies the rule: everything else either goes through here or holds
// a host path that the directory search reported.
//
// It is also the one place that decides how a name that is a symbolic link
// is treated, by the rule the caller names for that file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/file_system.h"

namespace diz {

enum class LinkRule {
  // A link is followed to what it leads to.
  kFollow,
  // Followed only when every link on the way belongs to the running user
  // or root and the way ends at a regular file; any other link (another
  // owner, dangling, leading to no regular file) refuses with 5, so that
  // nothing is ever read or created through it.
  kTrusted,
  // Never followed: an existing link of that name is removed, and the
  // name then stands for a file of its own.
  kNever,
};
// Creating under kTrusted or kNever also refuses (5) an existing file that
// another user (not root) owns in a sticky directory that others may write
// (as /tmp): it may have been put there for this run to write.

// The host path that path stands for: itself when it exists or no host
// file matches it, else the matching host file.
std::string HostPathOf(const std::string& path);

// The host file that operations on path under the rule work on: for
// kTrusted the regular file the trusted links lead to. 5 when the rule
// refuses the name.
int HostFileOf(const std::string& path, LinkRule links, std::string* host_file);

int OpenByName(const std::string& path, OpenMode mode, LinkRule links, std::unique_ptr<File>* file);
// The same, with the size the file had when it was opened.
int OpenByName(const std::string& path, OpenMode mode, LinkRule links, std::unique_ptr<File>* file,
               std::uint64_t* size);
// read_only: whether a read-only file refuses (5) or goes too.
int DeleteByName(const std::string& path, ReadOnly read_only = ReadOnly::kRefuse);
FileInfo StatByName(const std::string& path);
// The identity of the file that opening path would find.
FileIdentity IdentifyByName(const std::string& path);

// Puts the finished file `copy` in the place of `target` with one rename,
// after giving it target's permission bits, so that at no moment is there
// no file of that name. A read-only target is left alone: 5, and the copy
// stays beside it.
int ReplaceByName(const std::string& copy, const std::string& target);

}  // namespace diz
