// The program names the stand-in answers to and the format each one reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "unarchiver/member.h"

namespace diz::unarc {

// The twelve DOS formats, then today's: kSevenZ for 7z, CAB and ISO 9660
// (UN7Z), kTar for a tar, plain or in a gzip, bzip2, xz or zstd stream
// (UNTAR).
enum class Format { kDwc, kZoo, kZip, kArc, kPak, kLha, kArj, kSqz, kRar, kUc, kJar, kAce, kSevenZ, kTar };

struct ProgramName {
  const char* name;    // file name of the link
  Format format;
  const char* format_name;
};

// The names, in the order the callers number their kinds.
const std::vector<ProgramName>& ProgramNames();

// The format for the program's invocation name (argv[0]; its directory
// part is ignored), or nothing for a name not among the twelve.
std::optional<Format> FormatForProgram(std::string_view argv0);
const char* FormatName(Format format);

// Where the format's archives keep the description.
Placement PlacementOf(Format format);

struct Request {
  std::string archive;
  std::string member;
};

// The last two arguments are the archive and the member; options before
// them are the DOS program's and mean nothing here.
std::optional<Request> RequestFromArgs(const std::vector<std::string>& args);

}  // namespace diz::unarc
