/*
 * Reads the start of a file in a given folder, refusing names that could lead elsewhere.
 */
#include "unarchiver/data_file.h"

#include <memory>

#include "host/file_system.h"

namespace diz::unarc {

std::optional<std::string> ReadDataFile(const std::string& dir, std::string_view name, std::size_t cap) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string_view::npos)
    return std::nullopt;
  std::unique_ptr<diz::File> file;
  if (TheFileSystem().Open(dir + std::string(name), OpenMode::kRead, Links::kRefuse, &file) != kOk)
    return std::nullopt;
  std::string data(cap, '\0');
  std::size_t got = 0;
  if (file->Read(0, data.data(), cap, &got) != kOk) return std::nullopt;
  // Cuts the buffer to what was read, so a file shorter than cap gets no NUL padding.
  data.resize(got);
  return data;
}

}  // namespace diz::unarc
