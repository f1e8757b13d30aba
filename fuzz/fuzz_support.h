// What the fuzz targets share: the in-memory host installed once, the
// runtime-error stop turned into a crash (no input may end the program),
// and a plain reading of DOS text to check the real reader against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dos/runtime_error.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/memory_host.h"
#include "text/text.h"

namespace diz::fuzz {

inline MemoryHost& TheMemoryHost() {
  static MemoryHost* host = [] {
    auto* h = new MemoryHost;
    SetFileSystem(h);
    SetProcesses(h);
    LoadCaseTables();
    SetRuntimeErrorHandler([](int code, ErrorSite site) {
      std::fprintf(stderr, "%s\n", RuntimeErrorText(code, site).c_str());
      std::abort();
    });
    return h;
  }();
  return *host;
}


constexpr char kCR = '\r', kLF = '\n', kEnd = '\x1A';

// The lines of a DOS text as the rules give them, each cut to max: a line
// ends at CR (with one LF after it), at a bare LF, or before Ctrl-Z, which
// ends the text; skip_bom drops a UTF-8 byte-order mark at the start, as
// the reader does.
inline std::vector<std::string> PlainLines(std::string_view text, std::size_t max, bool skip_bom) {
  if (skip_bom && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < text.size() && text[i] != kEnd) {
    std::size_t j = i;
    while (j < text.size() && text[j] != kCR && text[j] != kLF && text[j] != kEnd) ++j;
    lines.emplace_back(text.substr(i, std::min(j - i, max)));
    if (j < text.size() && text[j] == kCR) {
      ++j;
      if (j < text.size() && text[j] == kLF) ++j;
    } else if (j < text.size() && text[j] == kLF) {
      ++j;
    }
    i = j;
  }
  return lines;
}

// A small deterministic stream of numbers drawn from the input, for the
// choices a target makes (read piece sizes, which names exist).
inline std::uint32_t Mix(std::uint32_t h, std::uint32_t v) { return (h ^ v) * 16777619u; }
inline std::uint32_t HashOf(std::string_view s, std::uint32_t seed = 2166136261u) {
  for (unsigned char c : s) seed = Mix(seed, c);
  return seed;
}

}  // namespace diz::fuzz
