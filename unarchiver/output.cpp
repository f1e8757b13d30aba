/*
 * Writes the member to a randomly named file in the target directory, closes it, and only then
 * renames it to the wanted name. Failures after the creation remove that file again.
 */
#include "unarchiver/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace diz::unarc {
namespace {

std::string TempName(const std::string& dir, std::mt19937_64& rng) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = dir + "/.FILE_ID.";
  // sizeof counts the closing zero byte, so one is taken off to keep it out of the name.
  for (int i = 0; i < 10; ++i) name += kChars[rng() % (sizeof kChars - 1)];
  return name + ".tmp";
}

}  // namespace

bool WriteMemberFile(const std::string& dir, const std::string& name, std::string_view data,
                     std::string* reason) {
  std::mt19937_64 rng(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TempName(dir, rng);
    fd = open(temp.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0644);
    // Only a name already taken is worth another try; other errors would come back each time.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *reason = "cannot create a file in " + dir + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t put = write(fd, data.data() + done, data.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      *reason = "cannot write " + name + ": " + std::strerror(errno);
      // The reason is built first, because close and unlink may change errno.
      close(fd);
      unlink(temp.c_str());
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  // Some file systems report a failed write only at close, so this must succeed before the rename.
  if (close(fd) != 0) {
    *reason = "cannot write " + name + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  const std::string target = dir + "/" + name;
  if (rename(temp.c_str(), target.c_str()) != 0) {
    *reason = "cannot create " + name + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace diz::unarc
