/*
 * Cuts a command line into views of its words, rejoins runs of them, reads signed numbers and
 * formats moves; the views own nothing, so the line's buffer must outlive them.
 */
#include "usi/text.h"

#include "rules/notation.h"

namespace usi {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

std::vector<std::string_view> split(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    // Trailing blanks leave `start` at the end of the line, and no empty token may come of that.
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

std::string_view joined(Args tokens) {
  if (tokens.empty()) return {};
  // Spans the original buffer, so blanks between the words stay as typed.
  const char* begin = tokens.front().data();
  const char* end = tokens.back().data() + tokens.back().size();
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

Number parse_number(std::string_view text, std::int64_t max, std::int64_t& value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return Number::bad;
  std::int64_t v = 0;
  bool over = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return Number::bad;
    // Past `max` the digits are only checked, so `v` stops growing: with max 1000, "12345" stops
    // at 1234 and becomes 1000, while "1234x" is still bad.
    if (!over) {
      v = v * 10 + (c - '0');
      if (v > max) over = true;
    }
  }
  if (over) v = max;
  value = negative ? -v : v;
  // "-0" counts as ok; a cut negative reports negative, not too_large.
  if (negative && v != 0) return Number::negative;
  return over ? Number::too_large : Number::ok;
}

std::string usi_text(int from, int to, int promote) {
  char text[USI_MOVE_MAX];
  const int n = format_usi_move(from, to, promote, text);
  return std::string(text, static_cast<std::size_t>(n));
}

}  // namespace usi
