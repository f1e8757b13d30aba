// A file's description: the FILE_ID.DIZ that the matching unarchiver takes
// out of the archive into the current directory, read into the buffer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace diz {

constexpr std::size_t kMaxDescLines = 50;
constexpr std::size_t kMaxDescWidth = 79;
// The member every unarchiver is asked for, and the file it leaves in the
// current directory: the work file.
constexpr std::string_view kWorkFile = "FILE_ID.DIZ";

struct DescriptionBuffer {
  std::array<std::string, kMaxDescLines> DescLines;  // [0] is line 1
  std::uint8_t DescCount = 0;
};

struct ExtractSettings {
  std::string Fallback;     // the line used when no description comes
  std::string ReplaceHigh;  // "" or one character for the codes 128..255
};

// Reads the open text of FILE_ID.DIZ at path into buffer: at most 50 lines
// of 79 characters, the codes 128..255 replaced when replace_high holds a
// character. Leaves DescCount 0 when the file cannot be opened or is empty;
// a link of that name is removed, never read.
void LoadDescription(const std::string& path, const std::string& replace_high,
                     DescriptionBuffer* buffer);

// How an extraction ended: the archive's own description is in the
// buffer, or the fallback is; or the run must stop before this file gets
// an entry, because the current directory cannot take the work file (the
// caller writes kWorkPlaceMessage and ends with 1).
enum class Extraction { kDescribed, kFallback, kStopped };

// The whole extraction for the file name in area_path: remove any old
// FILE_ID.DIZ (RemoveWorkFile), detect the kind, run the unarchiver, read
// and delete the result, and fall back to settings.Fallback. DescCount is
// 1..50 after it unless the run is to stop: an old work file that will not
// go, an unarchiver that could not be started, a stand-in that could not
// write the work file or start its back end (StopsTheRun), or a work file
// after the call that another user owns in a shared sticky directory
// (planted after the removal). Where this program knows that the stand-in
// ran, a work file is read only after it ended with 0, which it does only
// when it wrote one. Holds the current directory's lock meanwhile.
// When the user's Ctrl-C ended the unarchiver, the program ends with 255.
// host_name is the same file as the host spells it (the search reports
// both); the command line carries the DOS name.
Extraction ExtractDescription(const std::string& area_path, const std::string& name,
                              const std::string& host_name,
                              const ExtractSettings& settings, DescriptionBuffer* buffer);

// Whether a new file can be made in the current directory, where every
// extraction leaves FILE_ID.DIZ: a file of a hidden name of its own (with
// this process's id) is created anew (never through a link), written,
// synced, closed and removed, and must be gone; any step that fails fails
// the check. A name that is taken is passed by for another, and taken
// names never make it pass. A FILE_ID.DIZ that is there is not touched.
// Asked once per run: where the answer is no, every file would get the
// fallback text for good.
bool WorkPlaceWritable();

// Removes every FILE_ID.DIZ of the current directory (any spelling the
// reading would find, a link as itself), whatever its read-only mode; the
// work file is never the user's. False when one is left: the host will not
// let it go (another user's in a sticky directory, an append-only or
// immutable directory, a folder of that name).
bool RemoveWorkFile();

// The prefixed message of a run that ends because of it.
constexpr const char* kWorkPlaceMessage = "Cannot write FILE_ID.DIZ in the current directory";

}  // namespace diz
