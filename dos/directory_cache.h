// What a run knows of the directories it works in (the area and the
// current one): their regular files by DOS name, read once and then kept
// current from the host's change notices. Finding a name in another case,
// searching for one name and the clean-up's test of every entry then need
// no reading of the whole directory, and a run over an area (or in one)
// does not grow with the square of its size. A directory the host cannot
// watch is not kept: its questions go to the file system each time (and
// the watch is not tried again in this run).
//
// The cache belongs to a run (ProgramRun, extract/program_run.h, makes one
// active for its lifetime); without an active cache nothing is kept.
#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace diz {

class DirectoryCache {
 public:
  DirectoryCache() = default;
  ~DirectoryCache();
  DirectoryCache(const DirectoryCache&) = delete;
  DirectoryCache& operator=(const DirectoryCache&) = delete;

  // The host names of the regular files of dir (as for a search: empty, or
  // ending in a separator) that upper-case to dos_name, in byte order:
  // nullptr when there is none. Nothing when dir cannot be kept.
  std::optional<const std::set<std::string>*> Spellings(const std::string& dir, const std::string& dos_name);

  // Whether a file the search of dir reports (a regular file that is not
  // hidden) has a DOS name that the upper-cased pattern matches (wildcards
  // allowed). Nothing when dir cannot be kept.
  std::optional<bool> AnyMatches(const std::string& dir, std::string_view upper_pattern);

  // While one lives, a directory looked at once is not looked at again
  // until Renew: the answers are those of that one look. For a pass that
  // asks thousands of questions while it changes no name in the directory,
  // and renews whenever it has learnt something from the file system
  // (another program's change that lands in between is one the pass could
  // have missed just as well by being a moment quicker).
  class Steady {
   public:
    explicit Steady(DirectoryCache* cache);
    ~Steady();
    void Renew();
    Steady(const Steady&) = delete;
    Steady& operator=(const Steady&) = delete;

   private:
    DirectoryCache* cache_;
  };

 private:
  struct Directory {
    std::string dir;
    int watch = -1;
    bool looked = false;  // within the current Steady
    std::map<std::string, std::set<std::string>, std::less<>> by_dos_name;
  };
  // The kept entry of dir, brought up to date and put first; nullptr when
  // it cannot be kept.
  Directory* Current(const std::string& dir);
  // Reads a directory anew, the watch started first so that no change
  // made while it is read goes unseen. False when it cannot be kept.
  bool Load(Directory* d);
  // Applies the changes since the last look; false when they cannot be
  // trusted.
  bool CatchUp(Directory* d);
  void Drop(std::list<Directory>::iterator it);

  // The few directories a run works in: the area and the current one.
  static constexpr std::size_t kKept = 4;
  std::list<Directory> dirs_;
  std::set<std::string, std::less<>> unwatchable_;  // the host could not watch them
  int steady_ = 0;
};

// The cache of the run in progress, or nullptr.
DirectoryCache* ActiveDirectoryCache();
void SetActiveDirectoryCache(DirectoryCache* cache);

}  // namespace diz
