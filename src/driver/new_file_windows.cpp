#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "driver/new_file.h"

namespace driver {

// Text mode: the record's line feeds become CR LF, as Windows files have them.
NewFile create_new_file(const std::string& path, std::FILE*& file, std::string& error) {
  const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    if (errno == EEXIST) return NewFile::exists;
    error = std::strerror(errno);
    return NewFile::failed;
  }
  file = _fdopen(fd, "w");
  if (file == nullptr) {
    error = std::strerror(errno);
    _close(fd);
    return NewFile::failed;
  }
  return NewFile::created;
}

}  // namespace driver
