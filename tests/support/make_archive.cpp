// Writes one of the test archives to a file, for the tests that are shell
// scripts: make_archive LAYOUT OUT NAME... (each member's bytes come from
// the file NAME in the current directory). LAYOUT: lha0, lha1, lha2, rar, zoo,
// ace.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_archives.h"

int main(int argc, char** argv) {
  using diz::testing::Layout;
  const std::map<std::string, Layout> layouts = {
      {"lha0", Layout::kLha0}, {"lha1", Layout::kLha1}, {"lha2", Layout::kLha2}, {"rar", Layout::kRar},
      {"zoo", Layout::kZoo},   {"ace", Layout::kAce}};
  if (argc < 4 || layouts.count(argv[1]) == 0) {
    std::fprintf(stderr, "usage: make_archive lha0|lha1|lha2|rar|zoo|ace OUT NAME...\n");
    return 2;
  }
  std::vector<diz::testing::Member> members;
  for (int i = 3; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "make_archive: cannot read %s\n", argv[i]);
      return 2;
    }
    members.push_back({argv[i], std::string(std::istreambuf_iterator<char>(in), {})});
  }
  const std::string bytes = diz::testing::MakeArchive(layouts.at(argv[1]), members);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 2;
}
