// The console: the board's Shift_JIS text out, typed lines in.
//
// The program's text is Shift_JIS. On a terminal whose locale is UTF-8 (on
// Windows a console whose output code page is 65001) the same characters are
// written in UTF-8 instead, so that they read correctly; through a pipe, into
// a file or under any other locale or code page the Shift_JIS bytes go out
// unchanged. TAVIKORUN_ENCODING=utf-8 or sjis overrides the choice. A
// Windows console gets the characters themselves (UTF-16, WriteConsoleW),
// which show on every code page; the encoding is then for pipes and files.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace driver {

// Longest line that is judged; the rest of a longer line is read and dropped.
inline constexpr int MAX_LINE = 79;

enum class Encoding { shift_jis, utf8 };

// UTF-8 when `out` is a terminal that shows UTF-8 (driver/terminal.h).
Encoding output_encoding_for(std::FILE* out);

// The encoding a TAVIKORUN_ENCODING value names: "utf-8" or "sjis", in any
// case, also spelt "utf8", "shift_jis", "shift-jis" or "cp932"; none otherwise.
std::optional<Encoding> encoding_named(std::string_view name);

// The encoding for `out`: the one `setting` names, else output_encoding_for.
// A setting that names none is reported in one line on `complaints` and the
// automatic choice is made; a null or empty setting is no setting.
Encoding output_encoding(std::FILE* out, const char* setting, std::FILE* complaints);

// The Shift_JIS pairs of the board (fullwidth digits, rank numerals, hand
// markers) written as UTF-8; every other byte is copied.
std::string shift_jis_to_utf8(std::string_view text);

// As shift_jis_to_utf8, with a blank after each character that the locale
// shows one column wide (the hand markers ▲ ▽ are of ambiguous width, one
// column in most locales): every character keeps the two columns of its
// Shift_JIS pair, so the board's lines keep their widths.
std::string shift_jis_to_utf8_in_columns(std::string_view text);

// As shift_jis_to_utf8_in_columns, in UTF-16, and every line feed as CR LF:
// the text for a Windows console.
std::u16string shift_jis_to_console_text(std::string_view text);

// Whether the program should wait for Enter before it exits: when it is the
// only process on its console (a window opened for it, by a double-click,
// closes with it) and reads and writes that console. From a command prompt
// (two processes or more) or on a pipe it exits at once.
bool waits_before_closing(int console_processes, bool input_is_console, bool output_is_console);

enum class ReadStatus { line, end_of_input };

class Console {
 public:
  Console(std::FILE* in, std::FILE* out, Encoding encoding);

  // Writes Shift_JIS text (whole board or message: pairs are never split).
  void write(std::string_view text);
  // Makes everything written so far visible.
  void flush();
  // Shows the prompt, then reads one line: at most MAX_LINE characters are
  // kept, the line feed is not. End of input with nothing read ends input.
  ReadStatus read_line(std::string_view prompt, std::string& line);
  // Whether a read has met the end of input.
  bool input_ended() const { return input_ended_; }
  // After the game, when waits_before_closing says so: asks for Enter and
  // waits for it (or for the end of input).
  void wait_before_closing();

 private:
  std::FILE* in_;
  std::FILE* out_;
  Encoding encoding_;
  bool wide_;  // a console that takes UTF-16
  bool input_ended_ = false;
};

}  // namespace driver
