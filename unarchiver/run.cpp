#include "unarchiver/run.h"

#include <cstdio>
#include <memory>
#include <string_view>

#include "dos/console.h"
#include "dos/dos_files.h"
#include "host/file_system.h"
#include "host/unarc_host.h"
#include "text/text.h"

namespace diz::unarc {
namespace {

// The words of each kind of failure, before what failed where.
const char* WordsOf(readers::Failure kind) {
  switch (kind) {
    case readers::Failure::kDamaged: return "damaged archive";
    case readers::Failure::kUnsupported: return "unsupported";
    case readers::Failure::kUnreadable: return "read error";
  }
  return "";
}

// How the stand-in ends when no back end read the archive: whatever the
// kind, an archive it cannot read (2), with the kind's words and the reason.
Outcome CannotRead(const std::string& program, Format format, const std::string& archive, const ReadResult& read) {
  std::string why = read.kind ? WordsOf(*read.kind) : "";
  if (!read.reason.empty()) why += (why.empty() ? "" : ": ") + read.reason;
  return {Exit::kUnreadable, program + ": cannot read " + FormatName(format) + " archive " +
                                 diz::ConsoleName(archive) + (why.empty() ? "" : ": " + why)};
}

}  // namespace

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return diz::ConsoleName(text);
}

Outcome RunStandIn(const std::string& argv0, const std::vector<std::string>& args,
                   const BackendTable& backends) {
  const std::string program(diz::NameOf(argv0));
  std::optional<Format> format = FormatForProgram(program);
  if (!format) return {Exit::kUnreadable, program + ": not the name of a supported unarchiver"};
  std::optional<Request> request = RequestFromArgs(args);
  if (!request)
    return {Exit::kUnreadable, program + ": usage: " + program + " [options] ARCHIVE MEMBER"};
  if (request->member.empty() || diz::NameOf(request->member).size() != request->member.size())
    return {Exit::kUnreadable, program + ": member name must be a plain file name"};
  // No reader anywhere knows JAR: the archive counts as one without the
  // member, with a word why.
  if (*format == Format::kJar) return {Exit::kNotFound, program + ": JAR archives cannot be read on this system"};
  // Opened here once, for every back end that reads it in this process.
  std::unique_ptr<diz::File> file;
  ArchiveFile archive = OpenArchive(request->archive, &file);
  archive.path = diz::NotAnOption(archive.path);
  ReadResult read = ReadMember(backends(*format), archive, request->member);
  switch (read.status) {
    case ReadStatus::kNotFound:
      // The normal case of an archive without a description: the caller
      // reports it, so nothing is said here.
      return {Exit::kNotFound, {}};
    case ReadStatus::kFailed:
      return CannotRead(program, *format, request->archive, read);
    case ReadStatus::kHostFailure:
      return {Exit::kHostFailure, CannotRead(program, *format, request->archive, read).message};
    case ReadStatus::kOk:
      break;
  }
  // Into the current directory, replacing what has that name; a write that
  // fails leaves nothing of it.
  std::string why;
  if (TheFileSystem().WriteFile(request->member, read.data, &why) != kOk)
    return {Exit::kCannotWrite, program + ": cannot write " + request->member + ": " + why};
  return {Exit::kWritten, {}};
}

int StandInMain(const std::vector<std::string>& argv) {
  InstallStopHandlers();
  const std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
  Outcome outcome = RunStandIn(argv.empty() ? "" : argv[0], args, BackendsFor);
  if (!outcome.message.empty()) std::fprintf(stderr, "%s\n", OneLine(outcome.message).c_str());
  return static_cast<int>(outcome.code);
}

}  // namespace diz::unarc
