// For the end-to-end tests of kesto: a scratch installation with its own
// KESTO.CFG (the program reads it from its own directory, so each test runs
// a copy of the built program), an area directory and a work directory
// that is the current directory of the run.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"
#include "version.h"

namespace diz::testing {

// Expected console bytes.
inline std::string Prefixed(std::string_view text) { return "\xFE " + std::string(text) + "\r\n"; }
inline std::string Progress(int count) { return "\xFE Files: " + std::to_string(count) + "\r"; }
inline std::string Banner() {
  return "\r\nKESTO " DIZ_VERSION " by Orvand, Velmar\r\n" + std::string(38, '\xC4') + "\r\n";
}
inline std::string Blanks(std::size_t n) { return std::string(n, ' '); }

class KestoInstall {
 public:
  KestoInstall() {
    for (const char* sub : {"bin", "etc", "libexec", "area", "work", "src"})
      ::mkdir((root_ / sub).c_str(), 0755);
    std::filesystem::copy_file(BinPath("kesto"), Kesto());
    // The unarchiver stand-ins are found beside the program's bin/.
    std::filesystem::create_directory_symlink(LibexecDir(), root_ / "libexec/diztools");
  }

  std::string Root() const { return root_.path(); }
  std::string Kesto() const { return root_ / "bin/kesto"; }
  std::string HomeDir() const { return root_ / "bin/"; }
  // Where the program reads KESTO.CFG when bin/ has none.
  std::string InstalledConfigDir() const { return root_ / "etc/diztools/"; }
  std::string Area() const { return root_ / "area"; }
  std::string AreaPath() const { return Area() + "/"; }  // as kesto shows it
  std::string Work() const { return root_ / "work"; }
  std::string InArea(std::string_view name) const { return Area() + "/" + std::string(name); }

  void Config(std::string_view text) { WriteFile(HomeDir() + "KESTO.CFG", text); }
  void Put(std::string_view name, std::string_view bytes = "x", mode_t mode = 0644) {
    WriteFile(InArea(name), bytes, mode);
  }
  void Listing(std::string_view bytes, mode_t mode = 0644) { Put("FILES.BBS", bytes, mode); }
  std::string Listing() const { return ReadFile(InArea("FILES.BBS")); }

  // A real ZIP archive in the area that holds a FILE_ID.DIZ of these bytes;
  // false when zip is missing or fails (make deps installs it).
  bool Zip(std::string_view name, std::string_view diz) {
    if (!HaveProgram("zip")) return false;
    const std::string dir = root_ / "src" + "/" + std::string(name);
    ::mkdir(dir.c_str(), 0755);
    WriteFile(dir + "/FILE_ID.DIZ", diz);
    RunOptions options;
    options.cwd = dir;
    RunResult r = diz::testing::Run({"zip", "-q", "-X", InArea(name), "FILE_ID.DIZ"}, options);
    return r.exit_code == 0;
  }

  RunResult Run(std::vector<std::string> args, RunOptions options = {}) {
    args.insert(args.begin(), Kesto());
    if (options.cwd.empty()) options.cwd = Work();
    return diz::testing::Run(args, options);
  }
  RunResult Run() { return Run({Area()}); }

 private:
  TempDir root_;
};

// A test that needs real archives fails, rather than passes, without zip.
#define ASSERT_ZIPPED(call) ASSERT_TRUE(call) << "zip could not make the archive (make deps installs zip)"

}  // namespace diz::testing
