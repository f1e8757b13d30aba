// For tests: a directory nobody may write to, for as long as the object
// lives.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace diz::testing {

// A directory nobody may write to: as root, only a read-only mount is one
// (permission bits do not stop root); elsewhere its mode. fill puts files
// in it while it is still writable.
class ReadOnlyDir {
 public:
  ReadOnlyDir(const std::string& path, const std::function<void(const std::string&)>& fill) : path_(path) {
    if (::geteuid() == 0) {
      mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
      if (!mounted_) return;
      fill(path);
      ok_ = ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    } else {
      fill(path);
      ok_ = ::chmod(path.c_str(), 0555) == 0;
    }
  }
  ~ReadOnlyDir() {
    for (const std::string& bound : bound_) ::umount(bound.c_str());
    if (mounted_) ::umount(path_.c_str());
    ::chmod(path_.c_str(), 0755);
  }
  bool ok() const { return ok_; }
  // As root: the file name (which must exist in the directory) is made
  // writable by putting the writable file over it.
  bool BindWritable(const std::string& name, const std::string& writable) {
    if (!mounted_) return true;  // the mode alone keeps the directory read-only
    const std::string target = path_ + "/" + name;
    if (::mount(writable.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    bound_.push_back(target);
    return true;
  }

 private:
  std::string path_;
  std::vector<std::string> bound_;
  bool mounted_ = false, ok_ = false;
};

}  // namespace diz::testing
