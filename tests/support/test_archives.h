// Small archives built byte by byte for the tests, in the formats no
// Debian program can create: stored members only (plus ZIP Shrink, whose
// codes are written as literals, and LHA -pm0-, which libarchive lacks).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace diz::testing {

enum class Kind { kFile, kDir, kSymlink };

struct Member {
  std::string name;  // '/' between folders; written in the format's own way
  std::string data;  // for a symlink: its target
  Kind kind = Kind::kFile;
};

enum class Layout { kZipStored, kZipShrunk, kLha0, kLha1, kLha2, kLhaPm0, kZoo, kRar, kAce };

std::string MakeArchive(Layout layout, const std::vector<Member>& members);

std::uint32_t Crc32(std::string_view data);  // the ZIP/RAR one
std::uint16_t Crc16(std::string_view data);  // the ARC/LHA/ZOO one

}  // namespace diz::testing
