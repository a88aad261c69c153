/*
 * Turns the program's Shift_JIS text into a form the output can show, and reads typed lines back.
 * Console::write takes one of three routes: UTF-16 handed to the console, UTF-8 with padding, or
 * the bytes unchanged. The first two walk the text in the same way and share one table of board
 * pairs, which also supplies a width when the locale has none. output_encoding sets the process's
 * character locale before it decides anything, so it must run before the first write for the
 * padding to follow the user's locale.
 */
#include "driver/console.h"

#include <clocale>
#include <cstring>

#include "driver/terminal.h"
#include "settings/setting.h"

namespace driver {
namespace {

// One board character, keyed by its two Shift_JIS bytes: 82 50 is written as EF BC 91 in UTF-8 or
// as U+FF11 in UTF-16. A new character on the board needs an entry here, or its two bytes are
// passed on singly as if they were ASCII.
struct PairInUtf8 {
  unsigned char lead, trail;
  const char* utf8;
  char32_t code;
  int columns;  // its East Asian width: 2 (wide) or 1 (ambiguous, as most terminals show it)
};

// Every Shift_JIS pair that the board uses.
constexpr PairInUtf8 board_pairs[] = {
    {0x82, 0x50, "\xEF\xBC\x91", U'\uFF11', 2}, {0x82, 0x51, "\xEF\xBC\x92", U'\uFF12', 2},  // １２
    {0x82, 0x52, "\xEF\xBC\x93", U'\uFF13', 2}, {0x82, 0x53, "\xEF\xBC\x94", U'\uFF14', 2},  // ３４
    {0x82, 0x54, "\xEF\xBC\x95", U'\uFF15', 2}, {0x82, 0x55, "\xEF\xBC\x96", U'\uFF16', 2},  // ５６
    {0x82, 0x56, "\xEF\xBC\x97", U'\uFF17', 2}, {0x82, 0x57, "\xEF\xBC\x98", U'\uFF18', 2},  // ７８
    {0x82, 0x58, "\xEF\xBC\x99", U'\uFF19', 2},                                                // ９
    {0x88, 0xEA, "\xE4\xB8\x80", U'\u4E00', 2}, {0x93, 0xF1, "\xE4\xBA\x8C", U'\u4E8C', 2},  // 一二
    {0x8E, 0x4F, "\xE4\xB8\x89", U'\u4E09', 2}, {0x8E, 0x6C, "\xE5\x9B\x9B", U'\u56DB', 2},  // 三四
    {0x8C, 0xDC, "\xE4\xBA\x94", U'\u4E94', 2}, {0x98, 0x5A, "\xE5\x85\xAD", U'\u516D', 2},  // 五六
    {0x8E, 0xB5, "\xE4\xB8\x83", U'\u4E03', 2}, {0x94, 0xAA, "\xE5\x85\xAB", U'\u516B', 2},  // 七八
    {0x8B, 0xE3, "\xE4\xB9\x9D", U'\u4E5D', 2},                                                // 九
    {0x81, 0xA3, "\xE2\x96\xB2", U'\u25B2', 1}, {0x81, 0xA4, "\xE2\x96\xBD", U'\u25BD', 1},  // ▲▽
};

// Null means that the byte at i stands alone; the last byte of the text has no trail byte and so
// never matches. The caller must pass the start of a character, since a trail byte can look like
// ASCII.
const PairInUtf8* find_pair(std::string_view text, std::size_t i) {
  if (i + 1 >= text.size()) return nullptr;
  const auto lead = static_cast<unsigned char>(text[i]);
  const auto trail = static_cast<unsigned char>(text[i + 1]);
  for (const PairInUtf8& pair : board_pairs)
    if (pair.lead == lead && pair.trail == trail) return &pair;
  return nullptr;
}

// The columns the locale gives the character; where it cannot tell (a
// locale without the character), its East Asian width.
int columns_of(const PairInUtf8& pair) {
  const int columns = terminal_columns(pair.code);
  return columns >= 1 ? columns : pair.columns;
}

std::string transcode(std::string_view text, bool in_columns) {
  std::string out;
  // Only a guess at the growth: a pair goes from two bytes to three, or four with a blank, while
  // ASCII stays at one. The string grows by itself if this is too little.
  out.reserve(text.size() + text.size() / 4);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (const PairInUtf8* pair = find_pair(text, i)) {
      out += pair->utf8;
      if (in_columns && columns_of(*pair) == 1) out += ' ';
      // Skips the trail byte. Without this the 0x50 of the pair 82 50 would be copied as a stray P
      // after the digit.
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

// The board's text as UTF-16 for a console, the hand markers padded as in
// transcode, and line feeds as CR LF.
std::u16string transcode_wide(std::string_view text) {
  std::u16string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (const PairInUtf8* pair = find_pair(text, i)) {
      // One unit is enough, as the codes in the table all lie below U+10000 and need no
      // surrogates.
      out += static_cast<char16_t>(pair->code);
      if (columns_of(*pair) == 1) out += u' ';
      ++i;
      continue;
    }
    // Adds the carriage return only; the line feed itself follows through the append below.
    if (text[i] == '\n') out += u'\r';
    // Every other byte the game writes is ASCII.
    out += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  }
  return out;
}

// Folds the spellings of a name into one: "shift_jis" and "Shift-JIS" both give "SHIFTJIS". The
// case change is plain ASCII arithmetic, so the locale has no say in it.
std::string upper_letters(std::string_view name) {
  std::string letters;
  for (const char c : name)
    if (c != '-' && c != '_') letters += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return letters;
}

}  // namespace

Encoding output_encoding_for(std::FILE* out) {
  return is_terminal(out) && terminal_shows_utf8(out) ? Encoding::utf8 : Encoding::shift_jis;
}

std::optional<Encoding> encoding_named(std::string_view name) {
  const std::string letters = upper_letters(name);
  if (letters == "UTF8") return Encoding::utf8;
  if (letters == "SJIS" || letters == "SHIFTJIS" || letters == "CP932") return Encoding::shift_jis;
  return std::nullopt;
}

Encoding output_encoding(std::FILE* out, const char* setting, std::FILE* complaints) {
  // The locale's widths serve the padding also where the setting decides.
  std::setlocale(LC_CTYPE, "");
  if (!settings::given(setting)) return output_encoding_for(out);
  if (const std::optional<Encoding> named = encoding_named(setting)) return *named;
  settings::report(complaints, std::string("TAVIKORUN_ENCODING=") + setting +
                                   " is neither utf-8 nor sjis; the encoding is chosen as if it were not set");
  return output_encoding_for(out);
}

std::string shift_jis_to_utf8(std::string_view text) { return transcode(text, false); }

std::u16string shift_jis_to_console_text(std::string_view text) { return transcode_wide(text); }

bool waits_before_closing(int console_processes, bool input_is_console, bool output_is_console) {
  return console_processes == 1 && input_is_console && output_is_console;
}

// Whether the output takes UTF-16 is asked once, here, and holds for the object's life. The
// streams are borrowed and are not closed by this class.
Console::Console(std::FILE* in, std::FILE* out, Encoding encoding)
    : in_(in), out_(out), encoding_(encoding), wide_(writes_wide_text(out)) {}

std::string shift_jis_to_utf8_in_columns(std::string_view text) { return transcode(text, true); }

void Console::write(std::string_view text) {
  // If the wide write fails, the same text goes out below as bytes in encoding_.
  if (wide_ && write_wide_text(out_, shift_jis_to_console_text(text))) return;
  if (encoding_ == Encoding::utf8) {
    const std::string utf8 = shift_jis_to_utf8_in_columns(text);
    std::fwrite(utf8.data(), 1, utf8.size(), out_);
  } else {
    std::fwrite(text.data(), 1, text.size(), out_);
  }
}

void Console::flush() { std::fflush(out_); }

void Console::wait_before_closing() {
  write("\nPress Enter to close this window.");
  flush();
  // A game that ended at the end of input leaves the stream's end-of-file flag set, and getc could
  // then return at once without waiting for Enter.
  std::clearerr(in_);
  for (int c = std::getc(in_); c != EOF && c != '\n';) c = std::getc(in_);
}

ReadStatus Console::read_line(std::string_view prompt, std::string& line) {
  write(prompt);
  flush();
  line.clear();
  // The first character is read apart to tell an empty line from the end of input: a line feed
  // here gives an empty line, EOF gives end_of_input.
  int c = std::getc(in_);
  if (c == EOF) {
    input_ended_ = true;
    return ReadStatus::end_of_input;
  }
  // A last line without a line feed still counts; end of input shows on the next read.
  while (c != EOF && c != '\n') {
    // Characters past the limit are still consumed, so they cannot turn up as the answer to the
    // next prompt.
    if (line.size() < static_cast<std::size_t>(MAX_LINE)) line += static_cast<char>(c);
    c = std::getc(in_);
  }
  return ReadStatus::line;
}

}  // namespace driver
