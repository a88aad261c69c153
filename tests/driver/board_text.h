// Reference texts for the console tests, written as they read on screen.
#pragma once

#include <string>
#include <string_view>

// The text in Shift_JIS, converted by the system (iconv, or Windows' code page
// 932; an encoder independent of the program's own tables); empty when
// conversion fails. shift_jis_posix.cpp or shift_jis_windows.cpp.
std::string shift_jis(std::string_view utf8);

inline constexpr std::string_view banner = "    Tavikorun Ver1.00 2009/11/10\n";

// The start position with both hands empty, the board's first line blank.
inline constexpr std::string_view start_board_utf8 =
    "\n"
    "     ９  ８  ７  ６  ５  ４  ３  ２  １ \n"
    "   +---+---+---+---+---+---+---+---+---+    ▲\n"
    "   | ky| ke| gi| ki| ou| ki| gi| ke| ky| 一   \n"
    "   +---+---+---+---+---+---+---+---+---+      \n"
    "   |   | hi|   |   |   |   |   | ka|   | 二   \n"
    "   +---+---+---+---+---+---+---+---+---+      \n"
    "   | fu| fu| fu| fu| fu| fu| fu| fu| fu| 三   \n"
    "   +---+---+---+---+---+---+---+---+---+      \n"
    "   |   |   |   |   |   |   |   |   |   | 四   \n"
    "   +---+---+---+---+---+---+---+---+---+      \n"
    "   |   |   |   |   |   |   |   |   |   | 五   \n"
    "   +---+---+---+---+---+---+---+---+---+      \n"
    "   |   |   |   |   |   |   |   |   |   | 六   \n"
    "   +---+---+---+---+---+---+---+---+---+      \n"
    "   | FU| FU| FU| FU| FU| FU| FU| FU| FU| 七   \n"
    "   +---+---+---+---+---+---+---+---+---+      \n"
    "   |   | KA|   |   |   |   |   | HI|   | 八   \n"
    "   +---+---+---+---+---+---+---+---+---+      \n"
    "   | KY| KE| GI| KI| OU| KI| GI| KE| KY| 九   \n"
    "▽ +---+---+---+---+---+---+---+---+---+      \n";

inline const std::string start_board = shift_jis(start_board_utf8);

// UTF-8 text as a UTF-8 terminal gets it: the hand markers, one column wide
// there, each followed by a blank to fill the two columns of their Shift_JIS form.
inline std::string in_columns(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    out += utf8[i];
    const std::string_view rest = utf8.substr(i);
    if (rest.starts_with("\u25B2") || rest.starts_with("\u25BD")) {
      out.append(rest.substr(1, 2));
      out += ' ';
      i += 2;
    }
  }
  return out;
}
