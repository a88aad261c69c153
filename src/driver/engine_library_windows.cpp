/*
 * Finds the program's own path, swaps the file name for Sikou.dll, loads that file and looks up
 * its three functions. They are gathered in a local EngineLibrary and handed to the caller only
 * when all three are there; each failure returns false with a reason in error.
 */
#include <windows.h>

#include <string>

#include "driver/engine_library.h"

namespace driver {
namespace {

constexpr wchar_t LIBRARY_NAME[] = L"Sikou.dll";

// The full path of the running program.
std::wstring program_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // A path that does not fit returns the buffer size itself, so only a smaller length is a whole
    // path. Otherwise the buffer doubles, from 260 to 520 and so on.
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Text for the console (its code page), else the system's.
std::string narrow(const std::wstring& text) {
  const UINT code_page = GetConsoleOutputCP() != 0 ? GetConsoleOutputCP() : CP_ACP;
  // With -1 as the length the size counts the terminator: 0 is a failure, 1 an empty text, and the
  // last byte is cut off again below.
  const int size = WideCharToMultiByte(code_page, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size - 1));
  return out;
}

std::string system_message(DWORD code) {
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  // The system allocated this buffer and the message is already copied; freeing a null pointer
  // does nothing.
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

template <typename Function>
bool bind(HMODULE module, const char* name, Function& function, const std::string& path, std::string& error) {
  // GetProcAddress knows no types, so the pointer types in EngineLibrary must match what the
  // library exports.
  const FARPROC address = GetProcAddress(module, name);
  if (address == nullptr) {
    error = path + " lacks the function " + name;
    return false;
  }
  function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
  return true;
}

}  // namespace

bool bind_engine_library(EngineLibrary& library, std::string& error) {
  std::wstring path = program_path();
  const std::size_t slash = path.find_last_of(L"\\/");
  if (path.empty() || slash == std::wstring::npos) {
    error = "cannot find the program's own folder, where Sikou.dll belongs";
    return false;
  }
  path.resize(slash + 1);
  path += LIBRARY_NAME;
  // A full path, and only its folder and System32 for what the library
  // itself needs: neither the current folder nor PATH is searched.
  const std::string shown = narrow(path);
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    error = "no engine beside the program: " + shown + " is missing";
    return false;
  }
  const HMODULE module =
      LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    error = "cannot load the engine " + shown + " (" + system_message(GetLastError()) + ")";
    return false;
  }
  EngineLibrary bound;
  if (!bind(module, "sikou_ini", bound.ini, shown, error) || !bind(module, "sikou", bound.turn, shown, error) ||
      !bind(module, "sikou_end", bound.end, shown, error)) {
    // The addresses in bound die with the module, so library is left untouched here. On success
    // the module stays loaded, which keeps the pointers valid.
    FreeLibrary(module);
    return false;
  }
  library = bound;
  return true;
}

}  // namespace driver
