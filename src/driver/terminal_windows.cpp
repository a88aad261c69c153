#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "driver/terminal.h"

namespace driver {
namespace {

HANDLE handle_of(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

}  // namespace

// A console, not just any character device: NUL is one too.
bool is_terminal(std::FILE* out) {
  DWORD mode = 0;
  return GetConsoleMode(handle_of(out), &mode) != 0;
}

bool terminal_shows_utf8(std::FILE* /*out*/) { return GetConsoleOutputCP() == CP_UTF8; }

// Consoles draw the board's wide characters in two columns; the ambiguous
// ones (the hand markers) in two on an East Asian code page, else in one,
// which is what the callers assume where the answer is 0, unknown.
int terminal_columns(char32_t c) {
  const UINT code_page = GetConsoleOutputCP();
  const bool east_asian = code_page == 932 || code_page == 936 || code_page == 949 || code_page == 950;
  return east_asian && (c == U'\u25B2' || c == U'\u25BD') ? 2 : 0;
}

void use_platform_line_ends(std::FILE* out) { _setmode(_fileno(out), is_terminal(out) ? _O_TEXT : _O_BINARY); }

bool writes_wide_text(std::FILE* out) { return is_terminal(out); }

bool write_wide_text(std::FILE* out, std::u16string_view text) {
  std::fflush(out);
  const HANDLE handle = handle_of(out);
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
    if (WriteConsoleW(handle, text.data(), size, &written, nullptr) == 0 || written == 0) return false;
    text.remove_prefix(written);
  }
  return true;
}

int console_process_count() {
  DWORD processes[4];
  return static_cast<int>(GetConsoleProcessList(processes, 4));
}

}  // namespace driver
