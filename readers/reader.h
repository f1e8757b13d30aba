// The interface of every reader of our own: it is handed the archive (a
// Source) and a Request, lists the archive's entries, lets the caller's
// chooser pick the member (the pick step), decodes it and checks it, and
// answers with a Result: the member, "not found", or a failure of a kind
// that the caller puts into words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/source.h"

namespace diz::readers {

// One entry of an archive's listing.
struct Entry {
  std::string name;     // as stored, '/' or '\' between folders
  bool regular = true;  // false for folders, labels, links
  std::uint64_t size = 0;
  bool size_known = true;
  bool folder = false;  // a folder's own entry
};

// Picks the member among the entries of a complete listing: its position
// in entries, or nothing when the archive does not hold it.
using Chooser = std::function<std::optional<std::size_t>(const std::vector<Entry>& entries)>;

// What the caller asks of a reader, and what the reader needs beside the
// archive.
struct Request {
  Request(Chooser c, std::size_t n, std::string_view d = {}) : choose(std::move(c)), cap(n), dictionary(d) {}

  Chooser choose;
  // A member longer than cap comes back as its first cap bytes, unchecked
  // (the whole member is never decoded for a check).
  std::size_t cap = 0;
  // UC2's super master (uc2.h), the dictionary almost every UC2 member is
  // compressed against; the other formats need nothing beside the archive.
  std::string_view dictionary;
};

enum class Status {
  kOk,        // data holds the member, at most cap bytes
  kNotFound,  // the listing is complete and the chooser picked nothing
  kFailed,    // failure and detail say why
};

// The kinds of failure.
enum class Failure {
  kDamaged,      // no sound archive of the format, or a member that does not check
  kUnsupported,  // what the reader does not decode: a method, encryption,
                 // volumes, a member that needs a dictionary it was not given
  kUnreadable,   // the source could not be read
};

struct Result {
  Status status = Status::kFailed;
  std::string data;
  Failure failure = Failure::kDamaged;
  // With a failure: what failed and where, one line without the kind's
  // words ("checksum mismatch in FILE_ID.DIZ").
  std::string detail;
};

// The member (or, inside a reader, a step that went well).
inline Result Ok(std::string data = {}) { return {Status::kOk, std::move(data), {}, {}}; }
inline Result NotFound() { return {Status::kNotFound, {}, {}, {}}; }
inline Result Damaged(std::string detail) { return {Status::kFailed, {}, Failure::kDamaged, std::move(detail)}; }
inline Result Unsupported(std::string detail) {
  return {Status::kFailed, {}, Failure::kUnsupported, std::move(detail)};
}
inline Result Unreadable(std::string detail = {}) {
  return {Status::kFailed, {}, Failure::kUnreadable, std::move(detail)};
}

// A reader of one format. Every member within the cap is checked against
// its checksum, and one that does not match is a failure, never data.
using FormatReader = Result (*)(Source& source, const Request& request);

// The pick step that ends every reader's listing: the entries go to
// choose, and its pick comes back. A position past the entries picks
// nothing, as nothing does: the archive does not hold the member.
std::optional<std::size_t> Pick(const Chooser& choose, const std::vector<Entry>& entries);

// The same over a reader's own records, each listed as entry_of gives it.
template <typename Record, typename EntryOf>
std::optional<std::size_t> Pick(const Chooser& choose, const std::vector<Record>& records, EntryOf entry_of) {
  std::vector<Entry> entries;
  entries.reserve(records.size());
  for (const Record& record : records) entries.push_back(entry_of(record));
  return Pick(choose, entries);
}

// A stored name as a detail shows it: control bytes as '?', so that a
// detail stays one line whatever an upload's names hold.
std::string ShownName(std::string_view name);

}  // namespace diz::readers
