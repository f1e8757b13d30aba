// The clean-up and the import's listing lookups where the host cannot
// watch the area (no inotify watches left): they must cost about what they
// cost with the watch, not a reading of the area per listing line nor a
// reading of the listing per appended entry.
// Usage: unwatched_area [FILES] [LISTING_LINES] [NEW_FILES]
// (defaults 20000, 100000, 3000). Prints the times (the best of five);
// exits with 1 when the clean-up without the watch takes more than three
// times as long as with it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/console.h"
#include "dos/directory_cache.h"
#include "importer/cleanup.h"
#include "importer/import_pass.h"
#include "importer/listing.h"
#include "importer/listing_index.h"
#include "tests/support/passthrough_host.h"
#include "text/text.h"

namespace {

// Standard output to nowhere; the watch as the host has it, or failing.
class QuietHost : public diz::testing::PassThroughHost {
 public:
  explicit QuietHost(bool watch) : watch_(watch) { Install(); }
  ~QuietHost() override { Uninstall(); }
  int Watch(const std::string& d, std::unique_ptr<diz::DirectoryWatch>* w) override {
    if (watch_) return real().Watch(d, w);
    w->reset();
    return diz::kInvalidFunction;
  }
  int WriteStdout(const char*, std::size_t) override { return diz::kOk; }
  diz::StdoutKind Stdout() override { return diz::StdoutKind::kFile; }

 private:
  bool watch_;
};

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One clean-up of the area, with the run's directory cache as kesto keeps it.
double CleanUp(const diz::ImporterSettings& settings, const std::string& listing, bool watch) {
  Write(settings.AreaPath + "FILES.BBS", listing);
  QuietHost host(watch);
  diz::DirectoryCache cache;
  diz::SetActiveDirectoryCache(&cache);
  const auto start = std::chrono::steady_clock::now();
  diz::CleanUpListing(settings);
  diz::TheConsole().Flush();
  const double took = Seconds(start);
  diz::SetActiveDirectoryCache(nullptr);
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int listing_lines = argc > 2 ? std::atoi(argv[2]) : 100000;
  const int new_files = argc > 3 ? std::atoi(argv[3]) : 3000;
  diz::LoadCaseTables();
  char dir_template[] = "/tmp/diz-unwatched.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 2;
  const std::string area = std::string(dir_template) + "/";
  diz::ImporterSettings settings;
  settings.AreaPath = area;

  // The area's files in three spellings (as listed, lower case, mixed),
  // and a listing that names each of them and one gone file in ten.
  std::string listing;
  for (int i = 0; i < files; ++i) {
    const std::string number = std::to_string(100000 + i);
    const std::string name = "F" + number + ".ZIP";
    const std::string spelled[] = {name, "f" + number + ".zip", "f" + number + ".Zip"};
    Write(area + spelled[i % 3], "x");
    listing += diz::FormatEntryLine(name, "A description of the file") + "\r\n";
    if (i % 10 == 0) listing += diz::FormatEntryLine("G" + number + ".ZIP", "gone") + "\r\n";
  }
  // The best of five runs each, so that a busy moment of the machine does
  // not decide.
  double watched = 1e9, unwatched = 1e9;
  for (int run = 0; run < 5; ++run) {
    watched = std::min(watched, CleanUp(settings, listing, true));
    unwatched = std::min(unwatched, CleanUp(settings, listing, false));
  }
  std::printf("clean-up of %d files: %.3f s with the watch, %.3f s without (%.1f times)\n", files, watched,
              unwatched, unwatched / watched);

  // The import's lookups and appends against a long listing that ends in
  // a Ctrl-Z mark, which the first append cuts.
  std::string long_listing;
  for (int i = 0; i < listing_lines; ++i)
    long_listing += diz::FormatEntryLine("L" + std::to_string(100000 + i) + ".ZIP", "an old entry") + "\r\n";
  long_listing += "\x1A";
  Write(area + "FILES.BBS", long_listing);
  double appending = 0;
  {
    QuietHost host(false);
    diz::ImportState state;
    state.Description.DescLines[0] = "A new file";
    state.Description.DescCount = 1;
    diz::ListingIndex index(area + "FILES.BBS");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < new_files; ++i) {
      const std::string name = "N" + std::to_string(100000 + i) + ".ZIP";
      if (!index.IsListed(name)) diz::AppendEntry(settings, name, state, &index);
    }
    appending = Seconds(start);
  }
  std::printf("%d lookups and appends against %d listing lines ending in Ctrl-Z: %.3f s\n", new_files,
              listing_lines, appending);
  std::filesystem::remove_all(dir_template);
  return unwatched <= 3 * watched ? 0 : 1;
}
