// The console: the board's Shift_JIS text out, typed lines in.
//
// The program's text is Shift_JIS. On a terminal whose locale is UTF-8 the
// same characters are written in UTF-8 instead, so that they read correctly;
// through a pipe, into a file or under any other locale the Shift_JIS bytes
// go out unchanged.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace driver {

// Longest line that is judged; the rest of a longer line is read and dropped.
inline constexpr int MAX_LINE = 79;

enum class Encoding { shift_jis, utf8 };

// UTF-8 when `out` is a terminal and the locale's character set is UTF-8.
Encoding output_encoding_for(std::FILE* out);

// The Shift_JIS pairs of the board (fullwidth digits, rank numerals, hand
// markers) written as UTF-8; every other byte is copied.
std::string shift_jis_to_utf8(std::string_view text);

enum class ReadStatus { line, end_of_input };

class Console {
 public:
  Console(std::FILE* in, std::FILE* out, Encoding encoding) : in_(in), out_(out), encoding_(encoding) {}

  // Writes Shift_JIS text (whole board or message: pairs are never split).
  void write(std::string_view text);
  // Makes everything written so far visible.
  void flush();
  // Shows the prompt, then reads one line: at most MAX_LINE characters are
  // kept, the line feed is not. End of input with nothing read ends input.
  ReadStatus read_line(std::string_view prompt, std::string& line);

 private:
  std::FILE* in_;
  std::FILE* out_;
  Encoding encoding_;
};

}  // namespace driver
