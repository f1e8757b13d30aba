// Which archive entry answers a request for a member name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/reader.h"

namespace diz::unarc {

struct Entry {
  std::string name;     // as stored, '/' or '\\' between folders
  bool regular = true;  // false for folders, links, devices
  std::uint64_t size = 0;
  bool size_known = false;
  std::size_t index = 0;  // the back end's own number for it
  bool folder = false;    // a folder's own entry
};

// Where a format's archives keep the description. The DOS archives: at
// the root, else in any folder. Today's (7z, CAB, ISO, tar): at the root,
// else in the single folder at the root when the root holds exactly one
// folder (files beside it do not matter), and no deeper.
enum class Placement { kAnyFolder, kTopFolder };

// When the choice finds no FILE_ID.DIZ, a DESC.SDI that the same choice
// finds gives the description.
constexpr std::string_view kDescriptionName = "FILE_ID.DIZ";
constexpr std::string_view kDescriptionFallback = "DESC.SDI";

// The position in entries of the regular entry the placement picks for
// wanted (DOS upper-casing both sides), the first of several; for
// FILE_ID.DIZ, failing that, the one it picks for DESC.SDI.
// kAnyFolder: the first whose whole name equals wanted, else the first in
// a subfolder whose last component does. kTopFolder: the first at the
// root, else the first directly inside the root's one folder.
std::optional<std::size_t> ChooseMember(const std::vector<Entry>& entries, std::string_view wanted,
                                        Placement placement = Placement::kAnyFolder);

// The choice of kTopFolder for a back end that reads the archive once,
// entry by entry: which entries' data it keeps because the choice over
// the whole listing may still pick them. At most four are wanted at a
// time (FILE_ID.DIZ and DESC.SDI, each at the root and in the one folder),
// and each entry is looked at once, so a listing of any length costs
// its length.
class OnePassChoice {
 public:
  explicit OnePassChoice(std::string_view wanted);
  // The next entry of the listing: true when its data is to be kept.
  bool Next(const Entry& entry);
  // Whether the choice may still pick the entry at this position in the
  // listing (its data can go when not).
  bool StillWanted(std::size_t position) const;
  // Whether nothing later can change the choice: FILE_ID.DIZ at the root.
  bool Settled() const { return root_wanted_.has_value(); }
  // The choice over the listing so far, taken as the whole: what
  // ChooseMember with kTopFolder picks.
  std::optional<std::size_t> Chosen() const;

 private:
  std::string wanted_, fallback_;
  std::size_t count_ = 0;
  std::optional<std::size_t> root_wanted_, folder_wanted_, root_fallback_, folder_fallback_;
  std::optional<std::string> folder_;  // the root's first folder
  bool many_folders_ = false;
};

// The folders of a stored name from the root, '/' or '\\' between them,
// the last part its own name: empty parts and "." are dropped ("./a//b"
// is a, b). Nothing for a name with a ".." part, which names no place in
// the archive.
std::optional<std::vector<std::string_view>> PartsOf(std::string_view name);

// Whether wanted and name are the same file name, as DOS compares them.
bool SameFileName(std::string_view name, std::string_view wanted);

// The same choice as a reader's chooser (readers::Request), over the
// entries of its listing.
readers::Chooser StandInChooser(std::string_view wanted, Placement placement = Placement::kAnyFolder);

// Whether data is a believable copy of entry: the full listed size, or
// exactly the cap when the member is longer.
bool SizeMatches(const Entry& entry, std::size_t data_size, std::size_t cap);

// How many entries carry exactly this stored name (readers that select by
// name would return them all run together).
std::size_t CountSameName(const std::vector<Entry>& entries, const std::string& name);

}  // namespace diz::unarc
