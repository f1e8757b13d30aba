#include "unarchiver/libarchive_work.h"

namespace diz::unarc {

bool SkipDecodes(archive* a, archive_entry* entry) {
  // The central directory gives every entry its size; an entry without one
  // was read from its local header alone (no directory found), and its
  // data ends where the stream of its method ends, found by decoding it.
  const int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
  return format == ARCHIVE_FORMAT_ZIP && archive_entry_size_is_set(entry) == 0;
}

int LibarchiveWork::PassOver(archive* a, archive_entry* entry) {
  if (!SkipDecodes(a, entry)) return archive_read_data_skip(a);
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

}  // namespace diz::unarc
