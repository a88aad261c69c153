#include "driver/console.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board_text.h"

namespace {

using driver::Encoding;
using driver::ReadStatus;

TEST(ShiftJisToUtf8, TranslatesEveryCharacterOfTheBoard) {
  const std::string characters = "１２３４５６７８９一二三四五六七八九▲▽";
  EXPECT_EQ(driver::shift_jis_to_utf8(shift_jis(characters)), characters);
  EXPECT_EQ(driver::shift_jis_to_utf8(start_board), start_board_utf8);
}

TEST(ShiftJisToUtf8, CopiesAsciiAndUnknownBytes) {
  EXPECT_EQ(driver::shift_jis_to_utf8("GIVE UP\n>"), "GIVE UP\n>");
  EXPECT_EQ(driver::shift_jis_to_utf8("\x82\xA0"), "\x82\xA0");  // a pair the board never uses
  EXPECT_EQ(driver::shift_jis_to_utf8("a\x82"), "a\x82");        // a lead byte with nothing after it
  EXPECT_EQ(driver::shift_jis_to_utf8(""), "");
}

// A console over in-memory files.
struct MemoryConsole {
  explicit MemoryConsole(const std::string& input, Encoding encoding = Encoding::shift_jis)
      : in(std::tmpfile()), out(std::tmpfile()), console(in, out, encoding) {
    std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
  }
  ~MemoryConsole() {
    std::fclose(in);
    std::fclose(out);
  }
  std::string written() {
    std::fflush(out);
    std::rewind(out);
    std::string text;
    for (int c; (c = std::getc(out)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  std::FILE* in;
  std::FILE* out;
  driver::Console console;
};

TEST(ConsoleReadLine, KeepsAtMost79CharactersAndDropsTheRestOfTheLine) {
  const std::string exact(79, 'a');
  const std::string longer = std::string(79, 'b') + "MAKE";
  MemoryConsole memory(exact + "\n" + longer + "\n" + std::string(1000, 'c') + "\n\nlast");
  std::string line;
  ASSERT_EQ(memory.console.read_line(">", line), ReadStatus::line);
  EXPECT_EQ(line, exact);
  ASSERT_EQ(memory.console.read_line(">", line), ReadStatus::line);
  EXPECT_EQ(line, std::string(79, 'b'));
  ASSERT_EQ(memory.console.read_line(">", line), ReadStatus::line);
  EXPECT_EQ(line, std::string(79, 'c'));
  ASSERT_EQ(memory.console.read_line(">", line), ReadStatus::line);
  EXPECT_EQ(line, "");
  ASSERT_EQ(memory.console.read_line(">", line), ReadStatus::line);
  EXPECT_EQ(line, "last");
  EXPECT_EQ(memory.console.read_line(">", line), ReadStatus::end_of_input);
  EXPECT_EQ(memory.console.read_line(">", line), ReadStatus::end_of_input);
  EXPECT_EQ(memory.written(), ">>>>>>>");
}

TEST(ConsoleWrite, WritesShiftJisUnchangedOrTranslatedToUtf8) {
  MemoryConsole shift_jis_console("");
  shift_jis_console.console.write(start_board);
  EXPECT_EQ(shift_jis_console.written(), start_board);

  MemoryConsole utf8_console("", Encoding::utf8);
  utf8_console.console.write(start_board);
  EXPECT_EQ(utf8_console.written(), start_board_utf8);
}

// The encoding depends on the terminal and on the locale's character set.
class OutputEncoding : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("LC_ALL");
    std::setlocale(LC_CTYPE, "C");
  }
  static Encoding on_terminal(const char* locale) {
    setenv("LC_ALL", locale, 1);
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return Encoding::shift_jis;
    std::FILE* terminal = fdopen(slave, "w");
    const Encoding encoding = driver::output_encoding_for(terminal);
    std::fclose(terminal);
    close(master);
    return encoding;
  }
};

TEST_F(OutputEncoding, Utf8OnlyOnAUtf8Terminal) {
  EXPECT_EQ(on_terminal("C.UTF-8"), Encoding::utf8);
  EXPECT_EQ(on_terminal("C"), Encoding::shift_jis);
  EXPECT_EQ(on_terminal("POSIX"), Encoding::shift_jis);
}

TEST_F(OutputEncoding, ShiftJisIntoAFileOrPipeWhateverTheLocale) {
  setenv("LC_ALL", "C.UTF-8", 1);
  std::FILE* file = std::tmpfile();
  EXPECT_EQ(driver::output_encoding_for(file), Encoding::shift_jis);
  std::fclose(file);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::FILE* pipe_end = fdopen(ends[1], "w");
  EXPECT_EQ(driver::output_encoding_for(pipe_end), Encoding::shift_jis);
  std::fclose(pipe_end);
  close(ends[0]);
}

}  // namespace
