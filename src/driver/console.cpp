#include "driver/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

namespace driver {
namespace {

struct PairInUtf8 {
  unsigned char lead, trail;
  const char* utf8;
};

// Every Shift_JIS pair that the board uses.
constexpr PairInUtf8 board_pairs[] = {
    {0x82, 0x50, "\xEF\xBC\x91"}, {0x82, 0x51, "\xEF\xBC\x92"}, {0x82, 0x52, "\xEF\xBC\x93"},  // １２３
    {0x82, 0x53, "\xEF\xBC\x94"}, {0x82, 0x54, "\xEF\xBC\x95"}, {0x82, 0x55, "\xEF\xBC\x96"},  // ４５６
    {0x82, 0x56, "\xEF\xBC\x97"}, {0x82, 0x57, "\xEF\xBC\x98"}, {0x82, 0x58, "\xEF\xBC\x99"},  // ７８９
    {0x88, 0xEA, "\xE4\xB8\x80"}, {0x93, 0xF1, "\xE4\xBA\x8C"}, {0x8E, 0x4F, "\xE4\xB8\x89"},  // 一二三
    {0x8E, 0x6C, "\xE5\x9B\x9B"}, {0x8C, 0xDC, "\xE4\xBA\x94"}, {0x98, 0x5A, "\xE5\x85\xAD"},  // 四五六
    {0x8E, 0xB5, "\xE4\xB8\x83"}, {0x94, 0xAA, "\xE5\x85\xAB"}, {0x8B, 0xE3, "\xE4\xB9\x9D"},  // 七八九
    {0x81, 0xA3, "\xE2\x96\xB2"}, {0x81, 0xA4, "\xE2\x96\xBD"},                                // ▲▽
};

const char* utf8_of_pair(unsigned char lead, unsigned char trail) {
  for (const PairInUtf8& pair : board_pairs)
    if (pair.lead == lead && pair.trail == trail) return pair.utf8;
  return nullptr;
}

// "UTF-8", also spelt "utf8" by some systems.
bool names_utf8(const char* codeset) {
  if (codeset == nullptr) return false;
  std::string letters;
  for (const char* c = codeset; *c != '\0'; ++c)
    if (*c != '-' && *c != '_') letters += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
  return letters == "UTF8";
}

}  // namespace

Encoding output_encoding_for(std::FILE* out) {
  if (isatty(fileno(out)) == 0) return Encoding::shift_jis;
  if (std::setlocale(LC_CTYPE, "") == nullptr) return Encoding::shift_jis;
  return names_utf8(nl_langinfo(CODESET)) ? Encoding::utf8 : Encoding::shift_jis;
}

std::string shift_jis_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i + 1 < text.size()) {
      if (const char* utf8 =
              utf8_of_pair(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]))) {
        out += utf8;
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void Console::write(std::string_view text) {
  if (encoding_ == Encoding::utf8) {
    const std::string utf8 = shift_jis_to_utf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), out_);
  } else {
    std::fwrite(text.data(), 1, text.size(), out_);
  }
}

void Console::flush() { std::fflush(out_); }

ReadStatus Console::read_line(std::string_view prompt, std::string& line) {
  write(prompt);
  flush();
  line.clear();
  int c = std::getc(in_);
  if (c == EOF) return ReadStatus::end_of_input;
  // A last line without a line feed still counts; end of input shows on the next read.
  while (c != EOF && c != '\n') {
    if (line.size() < static_cast<std::size_t>(MAX_LINE)) line += static_cast<char>(c);
    c = std::getc(in_);
  }
  return ReadStatus::line;
}

}  // namespace driver
