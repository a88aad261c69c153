/*
 * Converts UTF-8 to Shift_JIS with iconv and gives an empty string when the conversion fails.
 */
#include <iconv.h>

#include "board_text.h"

std::string shift_jis(std::string_view utf8) {
  iconv_t converter = iconv_open("SHIFT_JIS", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in(utf8);
  std::string out(in.size() * 2 + 16, '\0');
  char* in_next = in.data();
  std::size_t in_left = in.size();
  char* out_next = out.data();
  std::size_t out_left = out.size();
  const std::size_t result = iconv(converter, &in_next, &in_left, &out_next, &out_left);
  iconv_close(converter);
  if (result == static_cast<std::size_t>(-1)) return {};
  // iconv lowers out_left by what it wrote, so the difference is the converted length.
  out.resize(out.size() - out_left);
  return out;
}
