// The readers of our own on the archives of readers/testing/bombs.h:
// each loop that could buy work without output, at 1 MiB (or the sizes
// given), the CPU time of one read and how it ended; on Linux also the
// stand-in's back ends of today's kinds (libarchive, and 7zz after it
// where it would try) on those of unarchiver/testing/todays_bombs.h.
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
#if !defined(_WIN32)
#include <unistd.h>

#include <memory>

#include "unarchiver/archive_file.h"
#include "unarchiver/backends.h"
#include "unarchiver/testing/todays_bombs.h"
#endif

namespace {

std::string Described(const diz::readers::Result& r) {
  using diz::readers::Failure;
  using diz::readers::Status;
  if (r.status == Status::kOk) return "ok";
  if (r.status == Status::kNotFound) return "not found";
  return std::string(r.failure == Failure::kDamaged ? "damaged: " : r.failure == Failure::kUnsupported ? "unsupported: " : "unreadable: ") +
         r.detail;
}

#if !defined(_WIN32)
struct StandInBomb {
  const char* name;
  diz::unarc::Format format;
  std::string (*make)(std::size_t size);
  const char* extension;
};

const StandInBomb kStandInBombs[] = {
    {"tar_xz_zeros", diz::unarc::Format::kTar, diz::unarc::testing::TarXzZerosBomb, "txz"},
    {"tar_gz_zeros", diz::unarc::Format::kTar, diz::unarc::testing::TarGzZerosBomb, "tgz"},
    {"solid_7z_zeros", diz::unarc::Format::kSevenZ, diz::unarc::testing::SevenZipSolidBomb, "7z"},
};

std::string Described(const diz::unarc::ReadResult& r) {
  using diz::unarc::ReadStatus;
  if (r.status == ReadStatus::kOk) return "ok";
  if (r.status == ReadStatus::kNotFound) return "not found";
  const bool damaged = r.kind == diz::readers::Failure::kDamaged;
  return std::string(damaged ? "damaged: " : r.kind == diz::readers::Failure::kUnsupported ? "unsupported: " : "failed: ") +
         r.reason;
}

// One read of the archive's bytes as the stand-in reads its kind, from a
// file of its own.
std::string ReadAsStandIn(const StandInBomb& bomb, const std::string& archive, double* seconds) {
  char path[] = "/tmp/diz-bomb.XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "cannot make a file in /tmp";
  close(fd);
  std::ofstream(path, std::ios::binary) << archive;
  std::unique_ptr<diz::File> file;
  const diz::unarc::ArchiveFile opened = diz::unarc::OpenArchive(path, &file);
  const std::clock_t start = std::clock();
  const diz::unarc::ReadResult r =
      diz::unarc::ReadMember(diz::unarc::BackendsFor(bomb.format), opened, "FILE_ID.DIZ");
  *seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  file.reset();
  unlink(path);
  return Described(r);
}
#endif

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
#if !defined(_WIN32)
    for (const StandInBomb& bomb : kStandInBombs) {
      bool wanted = names.empty();
      for (const std::string& name : names) wanted = wanted || name == bomb.name;
      if (!wanted) continue;
      const std::string archive = bomb.make(size);
      if (!write_to.empty()) {
        const std::string file = write_to + "/" + bomb.name + "." + std::to_string(size) + "." + bomb.extension;
        std::ofstream(file, std::ios::binary) << archive;
        std::printf("%s\n", file.c_str());
        continue;
      }
      double seconds = 0;
      const std::string how = ReadAsStandIn(bomb, archive, &seconds);
      std::printf("%-20s %8zu bytes  %7.3f s CPU  %s\n", bomb.name, archive.size(), seconds, how.c_str());
    }
#endif
  }
  return 0;
}
