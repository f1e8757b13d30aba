#include "unarchiver/libarchive_work.h"

#include <cstring>

namespace diz::unarc {

PassOverBy HowPassedOver(archive* a, archive_entry* entry, bool data_read) {
  const int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
  // The central directory gives every entry its size; an entry without one
  // was read from its local header alone (no directory found), and its
  // data ends where the stream of its method ends, found by decoding it.
  if (format == ARCHIVE_FORMAT_ZIP && archive_entry_size_is_set(entry) == 0) return PassOverBy::kDecoding;
  // 7z and CAB keep what is passed over until data is read: then the
  // bytes skipped in that solid block are decoded first, and from then
  // on every skip decodes.
  if (format == ARCHIVE_FORMAT_7ZIP || format == ARCHIVE_FORMAT_CAB)
    return data_read ? PassOverBy::kDecoding : PassOverBy::kDeferral;
  return PassOverBy::kSeek;
}

bool LibarchiveWork::Listed(archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  return budget_.Spend(kEntryUnits + (name != nullptr ? std::strlen(name) : 0));
}

int LibarchiveWork::PassOver(archive* a, archive_entry* entry) {
  switch (HowPassedOver(a, entry, data_read_)) {
    case PassOverBy::kSeek:
      return archive_read_data_skip(a);
    case PassOverBy::kDeferral:
      // libarchive cannot tell which solid block an entry is in: every
      // entry passed over counts as one that a later read decodes.
      if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) > 0)
        deferred_ += static_cast<std::uint64_t>(archive_entry_size(entry));
      return archive_read_data_skip(a);
    case PassOverBy::kDecoding:
      break;
  }
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(a, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return ARCHIVE_OK;
    // A warning (a checksum that does not match) is no more an end here
    // than in a skip, which checks nothing.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return r;
    if (!budget_.Spend(size)) return ARCHIVE_FATAL;
  }
}

bool LibarchiveWork::BeginRead() {
  data_read_ = true;
  const std::uint64_t deferred = deferred_;
  deferred_ = 0;
  return budget_.Spend(deferred);
}

}  // namespace diz::unarc
