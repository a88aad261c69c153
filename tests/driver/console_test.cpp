/*
 * Checks how the driver turns Shift_JIS text into UTF-8, how its console reads and writes lines,
 * and how it picks an output encoding for a terminal, pipe or file. Expected text comes from
 * board_text.h, whose encoder is independent of the driver's tables, so an error in those tables
 * cannot cancel itself out. Console tests run over scratch files, and encoding tests open real
 * pseudo-terminals and pipes, which ties the code to POSIX. The locale and LC_ALL belong to the
 * whole process, so the fixtures that change them put them back in TearDown, and display_width
 * restores the locale itself.
 */
#include "driver/console.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "board_text.h"
#include "driver/display.h"
#include "rules/position.h"
#include "support/board_setup.h"
#include "support/text.h"
#include "support/scratch_file.h"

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

// The columns a UTF-8 terminal gives `utf8`, by the C library's wcswidth
// under C.UTF-8; -1 if some character has no width there.
int display_width(const std::string& utf8) {
  // The name is copied into a string because the next setlocale call may overwrite the buffer
  // behind the returned pointer.
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // UTF-8 text never has more characters than bytes, so one wide character per byte plus the
  // terminator is enough room and mbstowcs cannot cut the text short.
  std::vector<wchar_t> wide(utf8.size() + 1);
  const std::size_t count = std::mbstowcs(wide.data(), utf8.c_str(), wide.size());
  // mbstowcs returns (size_t)-1 on a malformed sequence; that value must not reach wcswidth as a
  // length.
  const int width = count == static_cast<std::size_t>(-1) ? -1 : wcswidth(wide.data(), count);
  std::setlocale(LC_CTYPE, previous.c_str());
  return width;
}

// A board whose hand columns are full on one side and part filled on the other.
std::string board_with_hands() {
  Position position;
  std::memcpy(position, initial_position, sizeof position);
  // Counts run FU, KY, KE, GI, KI, KA, HI. Sente's 6 pieces are named one by one, while gote's 38
  // take the compact form with numbers, so both layouts pass through the width check.
  set_hand(position, SENTE, {3, 0, 0, 0, 2, 0, 1});
  set_hand(position, GOTE, {18, 4, 4, 4, 4, 2, 2});
  return driver::format_position(position);
}

// Each character keeps the two columns of its Shift_JIS pair, whether the
// locale knows its width (C.UTF-8: one column for the hand markers) or not (C).
class InColumns : public ::testing::TestWithParam<const char*> {
 protected:
  // Sets only the locale the translation runs under. display_width switches to C.UTF-8 by itself,
  // so the measurement is the same for both parameters.
  void SetUp() override { std::setlocale(LC_CTYPE, GetParam()); }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_P(InColumns, EveryBoardLineIsAsWideAsItsShiftJisBytes) {
  for (const std::string& board : {start_board, board_with_hands()}) {
    const std::vector<std::string> lines = lines_of(board);
    ASSERT_EQ(lines.size(), 21u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string utf8 = driver::shift_jis_to_utf8_in_columns(lines[i]);
      // A double-byte Shift_JIS character takes two bytes and two columns, and ASCII takes one of
      // each, so the byte count of the source line is also its expected width.
      EXPECT_EQ(display_width(utf8), static_cast<int>(lines[i].size())) << "line " << i << ": " << utf8;
      // The blank line and the file digits above the board are narrower (0 and 40 columns). From
      // the first separator on, a line is 46: 3 for the left edge, 37 for the grid and 6 for the
      // right edge.
      if (i >= 2) {
        EXPECT_EQ(display_width(utf8), 46) << "line " << i;
      }
    }
  }
  EXPECT_EQ(driver::shift_jis_to_utf8_in_columns(start_board), in_columns(start_board_utf8));
}

TEST_P(InColumns, PadsOnlyTheOneColumnCharacters) {
  // Only the two triangles gain a blank; the kanji and the full-width digit already fill two
  // columns.
  EXPECT_EQ(driver::shift_jis_to_utf8_in_columns(shift_jis("▲FU 一２▽")), "▲ FU 一２▽ ");
  // The literal is split because a hex escape takes in every hex digit that follows, so "\xA0a"
  // would be read as one escape. The trailing \x81 is a lead byte without its partner and must
  // come through unchanged.
  EXPECT_EQ(driver::shift_jis_to_utf8_in_columns("GIVE UP\n\x82\xA0" "a\x81"), "GIVE UP\n\x82\xA0" "a\x81");
}

INSTANTIATE_TEST_SUITE_P(Locales, InColumns, ::testing::Values("C.UTF-8", "C"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "C.UTF-8" cannot be used as it stands.
                           return std::string(std::strcmp(info.param, "C") == 0 ? "C" : "CUtf8");
                         });

// A console over in-memory files.
struct MemoryConsole {
  explicit MemoryConsole(const std::string& input, Encoding encoding = Encoding::shift_jis)
      : in(scratch_file()), out(scratch_file()), console(in, out, encoding) {
    std::fwrite(input.data(), 1, input.size(), in);
    // Puts the position back at the start for the console; C also requires a flush or reposition
    // between writing to a stream and reading from it.
    std::rewind(in);
  }
  ~MemoryConsole() {
    std::fclose(in);
    std::fclose(out);
  }
  // Returns everything written to the file since it was opened, because it reads from the start
  // and not from where the last call ended.
  std::string written() {
    std::fflush(out);
    std::rewind(out);
    std::string text;
    // c is an int so that the byte 0xFF stays distinct from EOF.
    for (int c; (c = std::getc(out)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  std::FILE* in;
  std::FILE* out;
  // Must stay declared after in and out: members are initialised in declaration order, and the
  // console is built from both streams.
  driver::Console console;
};

TEST(ConsoleReadLine, KeepsAtMost79CharactersAndDropsTheRestOfTheLine) {
  const std::string exact(79, 'a');
  const std::string longer = std::string(79, 'b') + "MAKE";
  // The second line is 83 characters long and ends in the resign word, so a tail returned as a
  // line of its own would show up as "MAKE" in the next read.
  MemoryConsole memory(exact + "\n" + longer + "\n" + std::string(1000, 'c') + "\n\nlast");
  std::string line;
  ASSERT_EQ(memory.console.read_line(">", line), ReadStatus::line);
  EXPECT_EQ(line, exact);
  ASSERT_EQ(memory.console.read_line(">", line), ReadStatus::line);
  EXPECT_EQ(line, std::string(79, 'b'));
  ASSERT_EQ(memory.console.read_line(">", line), ReadStatus::line);
  EXPECT_EQ(line, std::string(79, 'c'));
  ASSERT_EQ(memory.console.read_line(">", line), ReadStatus::line);
  // An empty line counts as a line and must clear what the previous read left in the string.
  EXPECT_EQ(line, "");
  ASSERT_EQ(memory.console.read_line(">", line), ReadStatus::line);
  // The last line has no line feed and is still delivered before the end is reported.
  EXPECT_EQ(line, "last");
  EXPECT_EQ(memory.console.read_line(">", line), ReadStatus::end_of_input);
  EXPECT_EQ(memory.console.read_line(">", line), ReadStatus::end_of_input);
  // Seven reads give seven prompts, including the two that find the end of the input.
  EXPECT_EQ(memory.written(), ">>>>>>>");
}

TEST(ConsoleWrite, WritesShiftJisUnchangedOrTranslatedToUtf8) {
  MemoryConsole shift_jis_console("");
  shift_jis_console.console.write(start_board);
  EXPECT_EQ(shift_jis_console.written(), start_board);

  MemoryConsole utf8_console("", Encoding::utf8);
  utf8_console.console.write(start_board);
  EXPECT_EQ(utf8_console.written(), in_columns(start_board_utf8));
}

// The encoding depends on the terminal and on the locale's character set.
class OutputEncoding : public ::testing::Test {
 protected:
  // The tests set LC_ALL for the whole process; left in place, it would decide the encoding in
  // tests that run later.
  void TearDown() override {
    unsetenv("LC_ALL");
    std::setlocale(LC_CTYPE, "C");
  }
  static Encoding on_terminal(const char* locale) {
    return on_terminal(locale, [](std::FILE* terminal) { return driver::output_encoding_for(terminal); });
  }
  template <typename Choose>
  static Encoding on_terminal(const char* locale, Choose choose) {
    setenv("LC_ALL", locale, 1);
    int master = -1;
    int slave = -1;
    // Without a pseudo-terminal the answer is shift_jis, so a test that expects utf8 fails.
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return Encoding::shift_jis;
    std::FILE* terminal = fdopen(slave, "w");
    const Encoding encoding = choose(terminal);
    // fdopen took over the slave descriptor, so fclose closes it too and only the master is left
    // to close.
    std::fclose(terminal);
    close(master);
    return encoding;
  }
  template <typename Choose>
  static Encoding on_pipe(Choose choose) {
    int ends[2];
    // The opposite fallback to on_terminal: a case that expects shift_jis on a pipe fails if no
    // pipe can be made.
    if (pipe(ends) != 0) return Encoding::utf8;
    std::FILE* pipe_end = fdopen(ends[1], "w");
    const Encoding encoding = choose(pipe_end);
    std::fclose(pipe_end);
    close(ends[0]);
    return encoding;
  }
};

TEST_F(OutputEncoding, Utf8OnlyOnAUtf8Terminal) {
  EXPECT_EQ(on_terminal("C.UTF-8"), Encoding::utf8);
  EXPECT_EQ(on_terminal("C"), Encoding::shift_jis);
  EXPECT_EQ(on_terminal("POSIX"), Encoding::shift_jis);
}

TEST_F(OutputEncoding, ShiftJisIntoAFileOrPipeWhateverTheLocale) {
  // With a UTF-8 locale in force, shift_jis can only come from the target not being a terminal.
  setenv("LC_ALL", "C.UTF-8", 1);
  std::FILE* file = scratch_file();
  EXPECT_EQ(driver::output_encoding_for(file), Encoding::shift_jis);
  std::fclose(file);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::FILE* pipe_end = fdopen(ends[1], "w");
  EXPECT_EQ(driver::output_encoding_for(pipe_end), Encoding::shift_jis);
  std::fclose(pipe_end);
  close(ends[0]);
}

struct SettingCase {
  const char* name;
  // Null stands for an unset variable. It must not be null where complains is true, since the test
  // appends it to a std::string.
  const char* setting;
  bool on_utf8_terminal;  // else on a pipe
  Encoding expected;
  bool complains;
};

// OutputEncoding already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class EncodingSetting : public OutputEncoding, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(EncodingSetting, NamesTheEncodingOrLeavesTheChoiceWithAComplaint) {
  const SettingCase& c = GetParam();
  std::FILE* complaints = scratch_file();
  ASSERT_NE(complaints, nullptr);
  auto choose = [&](std::FILE* out) { return driver::output_encoding(out, c.setting, complaints); };
  const Encoding encoding = c.on_utf8_terminal ? on_terminal("C.UTF-8", choose) : on_pipe(choose);
  EXPECT_EQ(encoding, c.expected);
  std::rewind(complaints);
  std::string complaint;
  for (int ch; (ch = std::getc(complaints)) != EOF;) complaint += static_cast<char>(ch);
  std::fclose(complaints);
  if (c.complains) {
    EXPECT_NE(complaint.find(std::string("TAVIKORUN_ENCODING=") + c.setting + " is neither utf-8 nor sjis"),
              std::string::npos)
        << complaint;
  } else {
    // An accepted or absent setting must write nothing at all, not merely avoid this one message.
    EXPECT_EQ(complaint, "");
  }
}

// An unknown name falls back to the choice made without a setting: latin1 on a pipe gives
// shift_jis, utf-16 on a UTF-8 terminal gives utf8, both with a complaint. Blanks are not trimmed,
// so " utf-8" is unknown too.
INSTANTIATE_TEST_SUITE_P(
    Values, EncodingSetting,
    ::testing::Values(SettingCase{"UnsetOnPipe", nullptr, false, Encoding::shift_jis, false},
                      SettingCase{"EmptyOnPipe", "", false, Encoding::shift_jis, false},
                      SettingCase{"UnsetOnUtf8Terminal", nullptr, true, Encoding::utf8, false},
                      SettingCase{"Utf8OnPipe", "utf-8", false, Encoding::utf8, false},
                      SettingCase{"Utf8UpperWithoutDash", "UTF8", false, Encoding::utf8, false},
                      SettingCase{"SjisOnUtf8Terminal", "sjis", true, Encoding::shift_jis, false},
                      SettingCase{"ShiftJisSpelledOut", "Shift_JIS", true, Encoding::shift_jis, false},
                      SettingCase{"Cp932", "cp932", true, Encoding::shift_jis, false},
                      SettingCase{"SjisOnPipe", "SJIS", false, Encoding::shift_jis, false},
                      SettingCase{"Utf8OnUtf8Terminal", "utf-8", true, Encoding::utf8, false},
                      SettingCase{"UnknownOnPipe", "latin1", false, Encoding::shift_jis, true},
                      SettingCase{"UnknownOnUtf8Terminal", "utf-16", true, Encoding::utf8, true},
                      SettingCase{"LeadingBlank", " utf-8", false, Encoding::shift_jis, true}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });

// Letter case and the choice of dash or underscore do not matter, but the whole name must match:
// "utf" is too short and "sjisx" too long.
TEST(EncodingNamed, AcceptsTheUsualSpellingsOnly) {
  EXPECT_EQ(driver::encoding_named("utf-8"), Encoding::utf8);
  EXPECT_EQ(driver::encoding_named("Utf_8"), Encoding::utf8);
  EXPECT_EQ(driver::encoding_named("shift-jis"), Encoding::shift_jis);
  EXPECT_EQ(driver::encoding_named("utf"), std::nullopt);
  EXPECT_EQ(driver::encoding_named("sjisx"), std::nullopt);
  EXPECT_EQ(driver::encoding_named(""), std::nullopt);
}

}  // namespace
