/*
 * Bounds-checks a chooser's pick and masks control bytes in stored names.
 */
#include "readers/reader.h"

namespace diz::readers {

std::optional<std::size_t> Pick(const Chooser& choose, const std::vector<Entry>& entries) {
  std::optional<std::size_t> pick = choose(entries);
  if (pick && *pick >= entries.size()) return std::nullopt;
  return pick;
}

std::string ShownName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    // Without the cast, bytes from 0x80 up could be negative and become '?'.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

}  // namespace diz::readers
