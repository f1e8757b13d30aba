// KESTO.CFG: reading the file must equal applying its lines one by one,
// and whatever the lines say, the settings keep within their bounds.
#include "dos/io_status.h"
#include "fuzz/fuzz_support.h"
#include "importer/settings.h"
#include "text/text.h"

namespace {

using namespace diz;
using namespace diz::fuzz;

// HomeDir is left out of the comparison because only the settings read from the file have it set.
bool SameSettings(const ImporterSettings& a, const ImporterSettings& b) {
  return a.ExcludeList == b.ExcludeList && a.ExcludeCount == b.ExcludeCount &&
         a.MissingText == b.MissingText && a.ReplaceHigh == b.ReplaceHigh &&
         a.CleanupWanted == b.CleanupWanted && a.RedescribeWanted == b.RedescribeWanted &&
         a.ContMark == b.ContMark;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const diz::fuzz::InputClock clock;
  MemoryHost& host = TheMemoryHost();
  const std::string text(reinterpret_cast<const char*>(data), size);
  host.Reset();
  host.dirs.insert("home/");
  host.files[std::string("home/") + kConfigName] = text;

  ImporterSettings read;
  read.HomeDir = "home/";
  // The file exists whatever the input, so reading must succeed even when it is empty.
  FUZZ_CHECK(ReadConfiguration(&read));
  FUZZ_CHECK(IoStatus == 0);
  FUZZ_CHECK(host.OpenCount() == 0);

  ImporterSettings applied;
  std::size_t exclude_lines = 0;
  bool cleanup_line = false, redescribe_line = false;
  // The same text goes in line by line, in file order, on settings that start from their defaults.
  for (const std::string& line : PlainLines(text, kMaxText, true)) {
    ApplyConfigLine(line, &applied);
    if (ConfigKey(line) == "EXCLUDE") ++exclude_lines;
    // The flags: a line whose first word, upper-cased, is the key.
    const std::string key = UpperString(WordAt(line, 1));
    // A flag stays on once a line has set it; no later line turns it off.
    cleanup_line = cleanup_line || key == "CLEANUP";
    redescribe_line = redescribe_line || key == "REDESCRIBE";
  }
  FUZZ_CHECK(SameSettings(read, applied));
  // Repeated names count again, and lines past the limit add nothing: with kMaxExcludes + 2 such
  // lines the count is kMaxExcludes.
  FUZZ_CHECK(read.ExcludeCount == std::min(exclude_lines, kMaxExcludes));
  FUZZ_CHECK(read.CleanupWanted == cleanup_line);
  FUZZ_CHECK(read.RedescribeWanted == redescribe_line);

  FUZZ_CHECK(read.ExcludeCount <= kMaxExcludes);
  // Goes over the whole array, not just the used part, so that a name left behind past
  // ExcludeCount is caught.
  for (std::size_t i = 0; i < kMaxExcludes; ++i) {
    const std::string& name = read.ExcludeList[i];
    if (i >= read.ExcludeCount) {
      FUZZ_CHECK(name.empty());
      continue;
    }
    FUZZ_CHECK(name.size() <= kMaxExcludeName);
    FUZZ_CHECK(name.find(' ') == std::string::npos);
    // Upper-casing a stored name again must change nothing.
    FUZZ_CHECK(UpperName(name) == name);
  }
  FUZZ_CHECK(read.MissingText.size() <= kMaxMissingText);
  // Empty or a single character, and that character is neither a blank nor a tab.
  FUZZ_CHECK(read.ReplaceHigh.size() <= 1);
  FUZZ_CHECK(read.ReplaceHigh != " " && read.ReplaceHigh != "\t");
  return 0;
}
