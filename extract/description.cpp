#include "extract/description.h"

#include <memory>

#include "dos/console.h"
#include "dos/directory_lock.h"
#include "dos/dos_files.h"
#include "dos/io_status.h"
#include "dos/text_file.h"
#include "extract/archive_kind.h"
#include "extract/command.h"
#include "extract/program_run.h"
#include "host/file_system.h"
#include "host/host.h"
#include "host/processes.h"
#include "text/text.h"

namespace diz {

namespace {

// The files of the work-place check: a hidden name (the search never
// reports it), in the DOS form on Windows, with this process's id and a
// number; a name that is taken is passed by for the next number.
constexpr const char* kWorkPlaceProbe = kHostDotNamesHidden ? ".diztools-check." : "DIZCHECK.";
constexpr int kProbeNames = 100;
// What the check writes: the work file needs room for its bytes, not only
// a name.
constexpr std::string_view kProbeBytes = "diztools check\r\n";

// Whether nothing of that name is there, not even a dangling link.
bool Gone(const FileInfo& info) { return !info.exists && !info.is_link; }

// A probe file made, written, synced, closed and removed: whether every
// step went well and the file is gone. *taken when the name was taken.
bool Probe(const std::string& name, bool* taken) {
  FileSystem& fs = TheFileSystem();
  std::unique_ptr<File> file;
  const int code = fs.Open(name, OpenMode::kCreateNew, Links::kRefuse, &file);
  *taken = code == kFileExists;
  if (code != kOk) return false;
  bool fine = file->Write(kProbeBytes.data(), kProbeBytes.size()) == kOk && file->Sync() == kOk;
  fine = file->Close() == kOk && fine;
  fine = fs.Delete(name, ReadOnly::kRemove) == kOk && fine;
  return Gone(fs.Info(name)) && fine;
}

// The most spellings of the work file that are removed in turn before the
// current directory counts as one that will not let it go.
constexpr int kMaxSpellings = 1024;

// Whether the work file the call left is another user's (or a link of
// another user's) in a directory that others may write and only owners
// may clean (a sticky /tmp): the run's unarchiver writes its files as this
// user, so that one was planted after the removal.
bool PlantedByAnother() {
  const FileInfo info = StatByName(std::string(kWorkFile));
  const bool theirs = (info.is_link && !info.link_trusted) || (!info.is_link && info.exists && info.others_own);
  return theirs && TheFileSystem().Info(".").shared_sticky;
}

void DeleteWorkFile() {
  NoteIoStatus(DeleteByName(std::string(kWorkFile), ReadOnly::kRemove));
  TakeIoStatus();  // a missing file is the normal case
}

}  // namespace

bool WorkPlaceWritable() {
  ProgramRun* run = ActiveRun();
  if (run != nullptr && run->work_place_writable) return true;
  const std::string base = std::string(kWorkPlaceProbe) + std::to_string(ThisProcessId()) + ".";
  // Names another program holds are passed by; they never make the check
  // pass, and neither does a name of this process's that is taken.
  for (int n = 0; n < kProbeNames; ++n) {
    bool taken = false;
    if (Probe(base + std::to_string(n), &taken)) {
      if (run != nullptr) run->work_place_writable = true;
      return true;
    }
    if (!taken) return false;
  }
  return false;
}

bool RemoveWorkFile() {
  for (int i = 0; i < kMaxSpellings; ++i) {
    if (Gone(StatByName(std::string(kWorkFile)))) return true;
    if (DeleteByName(std::string(kWorkFile), ReadOnly::kRemove) != kOk) return false;
  }
  return false;
}

void LoadDescription(const std::string& path, const std::string& replace_high,
                     DescriptionBuffer* buffer) {
  buffer->DescCount = 0;
  TextFile file;
  // Never read through a link: it could show any file as a description.
  if (!file.OpenRead(path, kTextBuffer, LinkRule::kNever)) {
    TakeIoStatus();
    return;
  }
  static const CharSet kHighCodes = MakeCharRange(128, 255);
  while (!file.AtEnd()) {
    std::string line = file.ReadLine(kMaxText);
    if (buffer->DescCount >= kMaxDescLines) continue;  // read on to the end
    if (!replace_high.empty()) line = ReplaceCharsInSet(line, kHighCodes, replace_high[0]);
    buffer->DescLines[buffer->DescCount++] = KeepFirst(line, kMaxDescWidth);
  }
  file.Close();
}

Extraction ExtractDescription(const std::string& area_path, const std::string& name,
                              const std::string& host_name,
                              const ExtractSettings& settings, DescriptionBuffer* buffer) {
  buffer->DescCount = 0;
  {
    // Runs that share the current directory take turns at the work file.
    DirectoryLock work_place("");
    // What the unarchiver leaves is read after it: an old work file that
    // cannot go would be read for this file and every later one.
    if (!RemoveWorkFile()) return Extraction::kStopped;
    ArchiveKind kind = DetectArchiveKind(area_path + host_name);
    UnarchiverRun run;
    if (kind == kNotArchive)
      run.status = kFileNotFound;
    else
      run = RunUnarchiver(kind, area_path + name);
    if (run.status == kInterrupted) {
      // The user's Ctrl-C reached the unarchiver: the run ends here, and
      // this file gets no entry rather than the fallback for good.
      DeleteWorkFile();
      ExitProgram(kInterrupted);
    }
    if (StopsTheRun(run)) {
      DeleteWorkFile();
      return Extraction::kStopped;
    }
    if (run.status == kOk) {
      if (PlantedByAnother()) return Extraction::kStopped;
      // The stand-in writes the work file only when it ends with 0: one
      // that lies there after another end of it is no file of this call.
      if (run.standin_exit <= 0) LoadDescription(std::string(kWorkFile), settings.ReplaceHigh, buffer);
      DeleteWorkFile();
    }
  }
  if (buffer->DescCount != 0) return Extraction::kDescribed;
  buffer->DescLines[0] = KeepFirst(settings.Fallback, kMaxDescWidth);
  buffer->DescCount = 1;
  return Extraction::kFallback;
}

}  // namespace diz
