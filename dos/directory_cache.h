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
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"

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

  // One directory for a pass that asks thousands of questions while it
  // changes no name in it: the answers are those of one look, taken anew
  // at Renew, which the pass calls whenever it has learnt something from
  // the file system (another program's change that lands in between is
  // one the pass could have missed just as well by being a moment
  // quicker). The cache may be null: then nothing is kept.
  //
  // Where the cache cannot keep the directory (the host cannot watch it,
  // or no cache is active), the pass reads it once, at its first question,
  // and keeps that reading: a file gone since still counts (its entry
  // stays, as with a pass a moment quicker), and a name the reading did not
  // find is the caller's to look at.
  class Steady {
   public:
    Steady(DirectoryCache* cache, std::string dir) : cache_(cache), dir_(std::move(dir)) {}
    Steady(const Steady&) = delete;
    Steady& operator=(const Steady&) = delete;
    void Renew() { looked_ = nullptr; }

    enum class Answer {
      kYes,      // a file the search reports matches
      kNo,       // none does (the cache keeps the directory)
      kNotRead,  // none did in the pass's one reading of it
    };
    // Whether a file the search of the directory reports has a DOS name
    // that the upper-cased pattern matches.
    Answer Matches(std::string_view upper_pattern);

   private:
    DirectoryCache* cache_;
    std::string dir_;
    const void* looked_ = nullptr;  // the directory's entry since the last look
    std::uint64_t drops_ = 0;       // the cache's drops then: the entry is still there
    bool read_ = false;             // the pass's one reading, where the cache keeps none
    std::vector<std::string> names_;  // its visible DOS names, sorted
  };

 private:
  struct Directory {
    std::string dir;
    std::unique_ptr<DirectoryWatch> watch;
    std::map<std::string, std::set<std::string>, std::less<>> by_dos_name;
  };
  static std::optional<bool> Matches(const Directory& d, std::string_view upper_pattern);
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
  std::uint64_t drops_ = 0;  // entries dropped so far
  std::set<std::string, std::less<>> unwatchable_;  // the host could not watch them
};

// The cache of the run in progress, or nullptr.
DirectoryCache* ActiveDirectoryCache();
void SetActiveDirectoryCache(DirectoryCache* cache);

}  // namespace diz
