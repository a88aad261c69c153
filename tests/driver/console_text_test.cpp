// The console's platform-free decisions, tested on every system (the
// pseudo-terminal tests of console_test.cpp run on POSIX only): the UTF-16
// text a Windows console gets, and when the program waits before it closes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "board_text.h"
#include "driver/console.h"

namespace {

// UTF-8 as UTF-16 (the board's characters are all in the BMP), with a
// blank after each of `narrow` and CR before each line feed, as a console
// gets the text.
std::u16string console_text_of(std::string_view utf8, std::u16string_view narrow = u"\u25B2\u25BD") {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    char16_t c = 0;
    if (byte < 0x80) {
      c = byte;
      i += 1;
    } else if ((byte & 0xE0) == 0xC0) {
      c = static_cast<char16_t>(((byte & 0x1F) << 6) | (utf8[i + 1] & 0x3F));
      i += 2;
    } else {
      c = static_cast<char16_t>(((byte & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F));
      i += 3;
    }
    if (c == u'\n') out += u'\r';
    out += c;
    if (narrow.find(c) != std::u16string_view::npos) out += u' ';
  }
  return out;
}

TEST(ConsoleText, EveryCharacterOfTheGameIsItsOwnUtf16) {
  // The board's every pair, each verdict, the banner, the prompt.
  const std::string every = "１２３４５６７８９一二三四五六七八九▲▽";
  EXPECT_EQ(driver::shift_jis_to_console_text(shift_jis(every)), console_text_of(every));
  EXPECT_EQ(driver::shift_jis_to_console_text(start_board), console_text_of(start_board_utf8));
  for (const char* ascii : {"Sente win.\n", "Gote win.\n", "sennichite\n", "GIVE UP\n", ">"})
    EXPECT_EQ(driver::shift_jis_to_console_text(ascii), console_text_of(ascii));
  EXPECT_EQ(driver::shift_jis_to_console_text(banner), console_text_of(banner));
  EXPECT_EQ(driver::shift_jis_to_console_text(""), u"");
}

TEST(ConsoleText, LineFeedsBecomeCrLf) {
  EXPECT_EQ(driver::shift_jis_to_console_text("a\nb\n"), u"a\r\nb\r\n");
}

TEST(WaitBeforeClosing, OnlyAWindowOfItsOwnWaits) {
  const struct {
    int processes;
    bool input_console, output_console, waits;
  } cases[] = {
      {1, true, true, true},     // double-clicked: the console is the program's alone
      {2, true, true, false},    // from a command prompt: the prompt shares the console
      {3, true, true, false},    // from a batch file under a prompt
      {1, false, true, false},   // input from a pipe or file
      {1, true, false, false},   // output into a pipe or file
      {0, false, false, false},  // no console (and every POSIX system)
  };
  for (const auto& c : cases)
    EXPECT_EQ(driver::waits_before_closing(c.processes, c.input_console, c.output_console), c.waits)
        << c.processes << " " << c.input_console << " " << c.output_console;
}

}  // namespace
