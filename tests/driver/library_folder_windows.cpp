/*
 * Finds the module that holds library_folder's own code and cuts the file name off its path.
 */
#include <windows.h>

#include "library_folder.h"

std::string library_folder() {
  HMODULE module = nullptr;
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCSTR>(&library_folder), &module) == 0)
    return ".";
  char path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  // A length equal to the buffer size means the path was cut short, so it counts as unknown.
  if (length == 0 || length >= sizeof path) return ".";
  const std::string text(path, length);
  const std::size_t slash = text.find_last_of("\\/");
  return slash == std::string::npos ? "." : text.substr(0, slash);
}
