// errno to the DOS codes the callers test: the one table of the POSIX
// host, for the file calls and for starting programs alike.
#pragma once

#include <cstdint>
#include <string>

#include <sys/stat.h>

namespace diz::posix {

enum class Operation { kOpen, kRead, kWrite, kClose, kOther, kStart };

// The DOS code for error in operation; path (when given) tells a missing
// file (2) from a missing directory on the way (3).
int DosCodeFor(int error, Operation op, const std::string& path = std::string());

// A host path cannot hold a NUL: such a name (from a listing of binary
// junk) names no file, rather than the file its first part names.
inline bool HoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// A file that grants write permission to nobody counts as read-only for
// every user, root included, as the DOS attribute did.
inline bool ModeIsReadOnly(mode_t mode) { return (mode & 0222) == 0; }

std::int64_t ModifiedNs(const struct stat& st);
std::int64_t ChangedNs(const struct stat& st);

}  // namespace diz::posix
