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
#include "text/text.h"

namespace diz {

namespace {

// The file of the work-place check: a hidden name (the search never reports
// it), in the DOS form on Windows.
constexpr const char* kWorkPlaceProbe = kHostDotNamesHidden ? ".diztools-check." : "DIZTOOLS.CK";

void DeleteWorkFile() {
  NoteIoStatus(DeleteByName(std::string(kWorkFile)));
  TakeIoStatus();  // a missing file is the normal case
}

}  // namespace

bool WorkPlaceWritable() {
  ProgramRun* run = ActiveRun();
  if (run != nullptr && run->work_place_writable) return true;
  FileSystem& fs = TheFileSystem();
  // A name that another run's check may hold at the moment is passed by.
  for (char n = '0'; n <= '9'; ++n) {
    const std::string probe = std::string(kWorkPlaceProbe) + n;
    std::unique_ptr<File> file;
    const int code = fs.Open(probe, OpenMode::kCreateNew, Links::kRefuse, &file);
    if (code == kFileExists) continue;
    if (code != kOk) return false;
    const bool closed = file->Close() == kOk;
    fs.Delete(probe);
    if (!closed) return false;
    break;
  }
  if (run != nullptr) run->work_place_writable = true;
  return true;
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
    DeleteWorkFile();
    ArchiveKind kind = DetectArchiveKind(area_path + host_name);
    int status = kind == kNotArchive ? kFileNotFound : RunUnarchiver(kind, area_path + name);
    if (status == kInterrupted) {
      // The user's Ctrl-C reached the unarchiver: the run ends here, and
      // this file gets no entry rather than the fallback for good.
      DeleteWorkFile();
      ExitProgram(kInterrupted);
    }
    if (status == kOk) {
      LoadDescription(std::string(kWorkFile), settings.ReplaceHigh, buffer);
      DeleteWorkFile();
    }
  }
  if (buffer->DescCount != 0) return Extraction::kDescribed;
  buffer->DescLines[0] = KeepFirst(settings.Fallback, kMaxDescWidth);
  buffer->DescCount = 1;
  return Extraction::kFallback;
}

}  // namespace diz
