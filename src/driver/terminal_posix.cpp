/*
 * Answers the terminal questions from isatty, the locale and wcwidth; the console-only functions
 * do nothing or return false or 0.
 */
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cwchar>
#include <string>

#include "driver/terminal.h"

namespace driver {
namespace {

// "UTF-8", also spelt "utf8" by some systems.
bool names_utf8(const char* codeset) {
  if (codeset == nullptr) return false;
  std::string letters;
  // Case and separators are dropped before comparing, so utf-8 and UTF_8 both become UTF8.
  for (const char* c = codeset; *c != '\0'; ++c)
    if (*c != '-' && *c != '_') letters += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
  return letters == "UTF8";
}

}  // namespace

bool is_terminal(std::FILE* out) { return isatty(fileno(out)) != 0; }

bool terminal_shows_utf8(std::FILE* /*out*/) {
  // Without this call the program stays in the C locale, and nl_langinfo and wcwidth answer for
  // that one.
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  return names_utf8(nl_langinfo(CODESET));
}

int terminal_columns(char32_t c) { return wcwidth(static_cast<wchar_t>(c)); }

void use_platform_line_ends(std::FILE* /*out*/) {}

bool writes_wide_text(std::FILE* /*out*/) { return false; }

bool write_wide_text(std::FILE* /*out*/, std::u16string_view /*text*/) { return false; }

int console_process_count() { return 0; }

}  // namespace driver
