/*
 * Fills ImporterSettings from a configuration file, one line at a time. ReadConfiguration derives
 * both possible places from HomeDir, which must therefore be set first, and hands each line to
 * ApplyConfigLine.
 */
#include "importer/settings.h"

#include "dos/io_status.h"
#include "dos/text_file.h"
#include "text/text.h"

namespace diz {

std::string ConfigKey(std::string_view line) {
  return KeepFirst(UpperString(WordAt(line, 1)), kMaxConfigKey);
}

void ApplyConfigLine(std::string_view line, ImporterSettings* settings) {
  const std::string key = ConfigKey(line);
  // A "%" needs no blank after it: "%CLEANUP" is a comment too.
  if (key.empty() || key[0] == '%') return;
  if (key == "EXCLUDE") {
    // Further names are dropped, as the next index would lie outside the array.
    if (settings->ExcludeCount >= kMaxExcludes) return;
    settings->ExcludeList[settings->ExcludeCount++] =
        KeepFirst(UpperName(WordView(line, 2)), kMaxExcludeName);
  } else if (key == "MISSINGTXT") {
    settings->MissingText = KeepFirst(StripLeadingBlanks(RemoveWordAt(line, 1)), kMaxMissingText);
  } else if (key == "CLEANUP") {
    settings->CleanupWanted = true;
  } else if (key == "REDESCRIBE") {
    settings->RedescribeWanted = true;
  } else if (key == "REPLACEHIGH") {
    settings->ReplaceHigh = KeepFirst(WordView(line, 2), 1);
  } else if (key == "CONTMARK") {
    // One visible character, or no mark: the last line wins.
    const std::string_view mark = WordView(line, 2);
    // A word of two characters, or none, clears a mark set earlier.
    settings->ContMark = mark.size() == 1 && mark[0] >= '!' && mark[0] <= '~' ? mark[0] : 0;
  }
}

std::string InstalledConfigDir(std::string_view home_dir) {
  constexpr std::string_view kBin = "/bin/";
  if (!home_dir.ends_with(kBin)) return std::string();
  std::string_view prefix = home_dir.substr(0, home_dir.size() - kBin.size());
  // "/usr/local/bin/" gives "/usr/local/etc/diztools/", but "/usr/bin/" leads to "/etc/diztools/".
  if (prefix == "/usr") prefix = "";
  return std::string(prefix) + "/etc/diztools/";
}

bool ReadConfiguration(ImporterSettings* settings) {
  TextFile file;
  bool opened = file.OpenRead(settings->HomeDir + kConfigName);
  // Only a missing file sends kesto to the installed one: a KESTO.CFG
  // beside the program that cannot be read is reported, not passed over.
  const std::string installed = InstalledConfigDir(settings->HomeDir);
  // An empty directory is not tried, since the bare file name would mean the current directory.
  if (!opened && TakeIoStatus() == kFileNotFound && !installed.empty())
    opened = file.OpenRead(installed + kConfigName);
  if (!opened) {
    TakeIoStatus();
    return false;
  }
  // Reset only once a file is open, so a failed call leaves the settings unchanged.
  settings->ExcludeCount = 0;
  settings->ExcludeList.fill(std::string());
  while (!file.AtEnd()) ApplyConfigLine(file.ReadLine(kMaxText), settings);
  file.Close();
  return true;
}

}  // namespace diz
