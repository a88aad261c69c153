// Reading a TAVIKORUN_* value and naming a wrong one in one line.
#include "settings/setting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "support/scratch_file.h"

namespace {

// What `write` puts on a stream.
template <typename Write>
std::string written(Write write) {
  std::FILE* out = scratch_file();
  // This text equals no expected line, not even the empty one, so a missing file fails the test.
  if (out == nullptr) return "(no temporary file)";
  write(out);
  // A stream needs repositioning between writing and reading; this also takes it back to the first
  // byte.
  std::rewind(out);
  std::string text;
  // `c` is an int so that EOF stays distinct from a byte of 0xFF.
  for (int c; (c = std::getc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  return text;
}

TEST(WholeNumber, DigitsOnlyWithinTheRange) {
  // Leading zeros are allowed, but a sign, a space at either end or a fraction is not. The
  // twenty-digit number overflows an int and must give nothing, not a wrapped value.
  const struct {
    const char* value;
    std::optional<int> number;
  } cases[] = {
      {"0", 0},
      {"7", 7},
      {"20", 20},
      {"007", 7},
      {"21", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+4", std::nullopt},
      {" 3", std::nullopt},
      {"3 ", std::nullopt},
      {"1.5", std::nullopt},
      {"abc", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(settings::whole_number(c.value, 0, 20), c.number) << c.value;
  // Both ends of the range belong to it: 100 and 600000 pass, their outer neighbours do not.
  EXPECT_EQ(settings::whole_number("99", 100, 600000), std::nullopt);
  EXPECT_EQ(settings::whole_number("100", 100, 600000), 100);
  EXPECT_EQ(settings::whole_number("600000", 100, 600000), 600000);
  EXPECT_EQ(settings::whole_number("600001", 100, 600000), std::nullopt);
}

TEST(SameWord, AsciiLettersInAnyCase) {
  EXPECT_TRUE(settings::same_word("classical", "CLASSICAL"));
  EXPECT_TRUE(settings::same_word("ClAsSiCaL", "classical"));
  EXPECT_FALSE(settings::same_word("classica", "classical"));
  EXPECT_FALSE(settings::same_word("classical ", "classical"));
  // These two differ by 0x20 (0x5B and 0x7B), just as a capital differs from its small letter, so
  // folding by that bit alone would make them equal.
  EXPECT_FALSE(settings::same_word("[", "{"));  // only letters fold
}

TEST(OneLine, EscapesControlCharactersAndKeepsEveryOtherByte) {
  // `text` is a std::string because one case holds a zero byte, where a C string would end.
  // Backslashes stay single, so paths read as typed, and bytes from 0x80 up pass through, which
  // keeps UTF-8 names whole.
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"utf\n8", "utf\\n8"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("x\0y", 3), "x\\x00y"},
      {"\x1b[31m\x7f", "\\x1B[31m\\x7F"},
      {"C:\\Games\\game.kif", "C:\\Games\\game.kif"},
      {"\xe6\xa3\x8b\xe8\xad\x9c.kif", "\xe6\xa3\x8b\xe8\xad\x9c.kif"},
  };
  for (const auto& c : cases) EXPECT_EQ(settings::one_line(c.text), c.shown);
}

TEST(WholeNumberSetting, AWrongValueIsNamedInOneLineAndTheDefaultStands) {
  // A null or empty value counts as unset and takes the default silently. A wrong value is escaped
  // before it is printed, so the newline in "1\n2" cannot break the report into two lines.
  const struct {
    const char* value;
    int result;
    std::string line;  // empty: nothing reported
  } cases[] = {
      {nullptr, 20, ""},
      {"", 20, ""},
      {"5", 5, ""},
      {"abc", 20,
       "tavikorun: TAVIKORUN_LEVEL=abc is not a whole number from 0 to 20; the default, 20, stands\n"},
      {"30", 20,
       "tavikorun: TAVIKORUN_LEVEL=30 is not a whole number from 0 to 20; the default, 20, stands\n"},
      {"1\n2", 20,
       "tavikorun: TAVIKORUN_LEVEL=1\\n2 is not a whole number from 0 to 20; the default, 20, stands\n"},
  };
  for (const auto& c : cases) {
    // Outside the range 0 to 20, so it shows up if the call was never made.
    int result = -1;
    const std::string text = written([&](std::FILE* out) {
      result = settings::whole_number_setting("TAVIKORUN_LEVEL", c.value, 0, 20, 20, out);
    });
    EXPECT_EQ(result, c.result) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(text, c.line);
  }
  // With nowhere to report, the value is still judged.
  EXPECT_EQ(settings::whole_number_setting("TAVIKORUN_LEVEL", "abc", 0, 20, 20, nullptr), 20);
}

}  // namespace
