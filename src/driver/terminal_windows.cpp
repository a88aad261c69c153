#include <fcntl.h>
#include <io.h>
#include <windows.h>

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

// Consoles draw the board's wide characters in two columns and the ambiguous
// ones in one, which is what the callers assume where the answer is unknown.
int terminal_columns(char32_t /*c*/) { return 0; }

void use_platform_line_ends(std::FILE* out) { _setmode(_fileno(out), is_terminal(out) ? _O_TEXT : _O_BINARY); }

}  // namespace driver
