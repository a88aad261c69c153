// The terminal, where the platforms differ: whether output goes to one, the
// character set it shows, how wide it draws a character, and its line ends.
// terminal_posix.cpp or terminal_windows.cpp is built, as CMake chooses.
#pragma once

#include <cstdio>
#include <string_view>

namespace driver {

// Whether `out` is a terminal: a tty, or on Windows a console window.
bool is_terminal(std::FILE* out);

// Whether the terminal of `out` shows UTF-8: the locale's character set
// (POSIX; the C library's locale is taken from the environment), or the
// console's output code page 65001 (Windows).
bool terminal_shows_utf8(std::FILE* out);

// The columns the terminal gives `c`; 0 or less where the platform cannot tell.
int terminal_columns(char32_t c);

// Gives `out` the platform's line ends before anything is written: on Windows
// a console window gets CR LF, its convention, and a pipe or file the program's
// own bytes; POSIX writes the program's line feeds everywhere.
void use_platform_line_ends(std::FILE* out);

// Whether text for `out` goes to a console as UTF-16 (Windows, WriteConsoleW),
// which shows every character whatever the code page; never on POSIX, and
// never for a pipe or a file.
bool writes_wide_text(std::FILE* out);

// Writes UTF-16 text to the console of `out` (after whatever `out` holds
// buffered); false when it cannot.
bool write_wide_text(std::FILE* out, std::u16string_view text);

// How many processes share the program's console (Windows'
// GetConsoleProcessList): 1 when the console was made for it, as when it is
// started by a double-click; 0 without a console, and on POSIX.
int console_process_count();

}  // namespace driver
