/*
 * Opens with O_EXCL, so testing for the name and creating it are one step that no other process
 * can split.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/new_file.h"

namespace driver {

NewFile create_new_file(const std::string& path, std::FILE*& file, std::string& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return NewFile::exists;
    error = std::strerror(errno);
    return NewFile::failed;
  }
  file = fdopen(fd, "w");
  if (file == nullptr) {
    error = std::strerror(errno);
    // fdopen takes over the descriptor only on success.
    close(fd);
    return NewFile::failed;
  }
  return NewFile::created;
}

}  // namespace driver
