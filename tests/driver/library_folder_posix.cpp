/*
 * Asks the dynamic linker which loaded object contains library_folder itself and cuts the file
 * name off that object's path.
 */
#include <dlfcn.h>

#include "library_folder.h"

std::string library_folder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&library_folder), &info) == 0 || info.dli_fname == nullptr) return ".";
  const std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}
