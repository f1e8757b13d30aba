#include "importer/settings.h"

#include "dos/io_status.h"
#include "text/text.h"
#include "dos/text_file.h"

namespace diz {

namespace {

// The second word of a line, the way WordAt finds it (blanks and tabs
// before it skipped, a blank ends it), but long enough for a host name.
std::string SecondWord(std::string_view line) {
  std::string rest = RemoveWordAt(line, 1);
  std::size_t start = rest.find_first_not_of(" \t");
  if (start == std::string::npos) return std::string();
  std::size_t stop = rest.find(' ', start);
  return rest.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
}

}  // namespace

std::string ConfigKey(std::string_view line) {
  return Cut(UpperString(WordAt(line, 1)), kMaxConfigKey);
}

void ApplyConfigLine(std::string_view line, ImporterSettings* settings) {
  const std::string key = ConfigKey(line);
  if (key.empty() || key[0] == '%') return;
  if (key == "EXCLUDE") {
    if (settings->ExcludeCount >= kMaxExcludes) return;
    settings->ExcludeList[settings->ExcludeCount++] =
        Cut(UpperString(SecondWord(line)), kMaxExcludeName);
  } else if (key == "MISSINGTXT") {
    settings->MissingText = Cut(StripLeadingBlanks(RemoveWordAt(line, 1)), kMaxMissingText);
  } else if (key == "CLEANUP") {
    settings->CleanupWanted = true;
  } else if (key == "REPLACEHIGH") {
    settings->ReplaceHigh = Cut(SecondWord(line), 1);
  }
}

bool ReadConfiguration(ImporterSettings* settings) {
  TextFile file;
  if (!file.OpenRead(settings->HomeDir + kConfigName)) {
    TakeIoStatus();
    return false;
  }
  settings->ExcludeCount = 0;
  settings->ExcludeList.fill(std::string());
  while (!file.AtEnd()) ApplyConfigLine(file.ReadLine(kMaxText), settings);
  file.Close();
  return true;
}

}  // namespace diz
