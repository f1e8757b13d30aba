// The program names the stand-in answers to and the format each one reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace diz::unarc {

enum class Format { kDwc, kZoo, kZip, kArc, kPak, kLha, kArj, kSqz, kRar, kUc, kJar, kAce };

struct ProgramName {
  const char* name;    // file name of the link
  Format format;
  const char* format_name;
};

// The twelve names, in the order the callers number them.
const std::vector<ProgramName>& ProgramNames();

// The format for the program's invocation name (argv[0]; its directory
// part is ignored), or nothing for a name not among the twelve.
std::optional<Format> FormatForProgram(std::string_view argv0);
const char* FormatName(Format format);

struct Request {
  std::string archive;
  std::string member;
};

// The last two arguments are the archive and the member; options before
// them are the DOS program's and mean nothing here.
std::optional<Request> RequestFromArgs(const std::vector<std::string>& args);

}  // namespace diz::unarc
