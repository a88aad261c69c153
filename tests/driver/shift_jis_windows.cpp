/*
 * Converts UTF-8 to code page 932 by way of UTF-16, asking for the size before each conversion.
 */
#include <windows.h>

#include "board_text.h"

std::string shift_jis(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = static_cast<int>(utf8.size());
  const int wide_size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (wide_size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), wide_size);
  BOOL lost = FALSE;
  // lost is set when a character had to be replaced by the default one; the whole text is then
  // refused.
  const int size = WideCharToMultiByte(932, 0, wide.data(), wide_size, nullptr, 0, nullptr, &lost);
  if (size <= 0 || lost) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(932, 0, wide.data(), wide_size, out.data(), size, nullptr, nullptr);
  return out;
}
