// The readers of our own on the archives of readers/testing/bombs.h:
// each loop that could buy work without output, at 1 MiB (or the sizes
// given), the CPU time of one read and how it ended.
// Usage: bombs [--write DIR] [NAME...] [SIZE...]
// With --write, each archive is written to DIR (NAME.SIZE and the
// format's extension) instead of read, for timing the stand-in on it.
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "readers/testing/bombs.h"

namespace {

std::string Described(const diz::readers::Result& r) {
  using diz::readers::Failure;
  using diz::readers::Status;
  if (r.status == Status::kOk) return "ok";
  if (r.status == Status::kNotFound) return "not found";
  return std::string(r.failure == Failure::kDamaged ? "damaged: " : r.failure == Failure::kUnsupported ? "unsupported: " : "unreadable: ") +
         r.detail;
}

}  // namespace

int main(int argc, char** argv) {
  namespace readers = diz::readers;
  using readers::Chooser;
  using readers::Entry;
  std::vector<std::size_t> sizes;
  std::vector<std::string> names;
  std::string write_to;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--write" && i + 1 < argc)
      write_to = argv[++i];
    else if (argv[i][0] >= '0' && argv[i][0] <= '9')
      sizes.push_back(static_cast<std::size_t>(std::strtoull(argv[i], nullptr, 10)));
    else
      names.push_back(argv[i]);
  }
  if (sizes.empty()) sizes.push_back(std::size_t{1} << 20);
  for (std::size_t size : sizes) {
    for (const readers::testing::Bomb& bomb : readers::testing::Bombs()) {
      bool wanted = names.empty();
      for (const std::string& name : names) wanted = wanted || name == bomb.name;
      if (!wanted) continue;
      const std::string archive = bomb.make(size);
      if (!write_to.empty()) {
        const std::string name = std::string(bomb.name);
        const std::string file = write_to + "/" + name + "." + std::to_string(size) + "." + name.substr(0, 3);
        std::ofstream(file, std::ios::binary) << archive;
        std::printf("%s\n", file.c_str());
        continue;
      }
      readers::MemorySource source(archive);
      const std::string member = bomb.member;
      const Chooser choose = [&](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < entries.size(); ++i)
          if (entries[i].name == member) return i;
        return std::nullopt;
      };
      const std::clock_t start = std::clock();
      const readers::Result r = bomb.read(source, {choose, std::size_t{1} << 20});
      const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
      std::printf("%-20s %8zu bytes  %7.3f s CPU  %s\n", bomb.name, archive.size(), seconds,
                  Described(r).c_str());
    }
  }
  return 0;
}
