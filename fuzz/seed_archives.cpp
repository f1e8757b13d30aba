// Writes the test fixture archives into a folder, as seeds for the fuzz
// targets that read archive bytes: every layout the fixture generator
// makes, with a description, a folder and a link.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/test_archives.h"

using diz::testing::Kind;
using diz::testing::Layout;
using diz::testing::MakeArchive;
using diz::testing::Member;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const std::vector<Member> members = {
      {"FILE_ID.DIZ", "A tool\r\nfor testing\r\n"},
      {"DOCS", "", Kind::kDir},
      {"DOCS/README.TXT", "read me"},
      {"LINK", "DOCS/README.TXT", Kind::kSymlink},
  };
  const struct {
    Layout layout;
    const char* name;
  } layouts[] = {
      {Layout::kZipStored, "stored.zip"}, {Layout::kZipShrunk, "shrunk.zip"},
      {Layout::kLha0, "level0.lzh"},      {Layout::kLha1, "level1.lzh"},
      {Layout::kLha2, "level2.lzh"},      {Layout::kLhaPm0, "pm0.lzh"},
      {Layout::kZoo, "fixture.zoo"},      {Layout::kRar, "fixture.rar"},
      {Layout::kAce, "fixture.ace"},
  };
  for (const auto& l : layouts) {
    std::ofstream out(dir + "/" + l.name, std::ios::binary);
    const std::string bytes = MakeArchive(l.layout, members);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return 1;
  }
  return 0;
}
