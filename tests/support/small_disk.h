// A small disk for the tests of a full disk: a 64 KiB tmpfs mounted on a
// directory (root only), filled to leave a given room.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace diz::testing {

class SmallDisk {
 public:
  explicit SmallDisk(const std::string& dir) : dir_(dir) {
    mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Fills the disk with one file, FILLER, up to `room` bytes from full.
  void Fill(std::size_t room) {
    ::unlink((dir_ + "/FILLER").c_str());
    {
      std::ofstream filler(dir_ + "/FILLER", std::ios::binary);
      const std::string block(4096, 'f');
      while (filler.write(block.data(), block.size()) && filler.flush()) {
      }
    }
    std::filesystem::resize_file(dir_ + "/FILLER", std::filesystem::file_size(dir_ + "/FILLER") - room);
  }

 private:
  std::string dir_;
  bool mounted_ = false;
};

}  // namespace diz::testing
