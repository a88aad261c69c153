/*
 * Turns a typed line into a move from the legal list. parse_entry judges the form only, find_entry
 * looks the result up among the legal moves, and read_move repeats both until a line is a legal
 * move or a resignation. The chosen move goes back in entry 0 of the caller's arrays.
 */
#include "driver/move_entry.h"

#include <string>

#include "rules/position.h"

namespace driver {
namespace {

constexpr int COUNTED_CHARACTERS = 5;

// Drop letters by kind 1..7.
constexpr const char* drop_letters[8] = {"", "FU", "KY", "KE", "GI", "KI", "KA", "HI"};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_coordinate(char c) { return c >= '1' && c <= '9'; }

// Needs two characters from 1 to 9 and gives 1..81: "76" is 7 + 9 * 5 = 52.
int square_at(std::string_view two) { return (two[0] - '0') + 9 * (two[1] - '1'); }

// The drop kind 1..7 that two letters name, or 0.
int drop_kind(char first, char second) {
  for (int kind = FU; kind <= HI; ++kind)
    if (upper(first) == drop_letters[kind][0] && upper(second) == drop_letters[kind][1]) return kind;
  return 0;
}

}  // namespace

Entry parse_entry(std::string_view line) {
  // Later characters do not count, and a shorter line is kept whole.
  line = line.substr(0, COUNTED_CHARACTERS);
  Entry entry;
  if (line.size() >= 4 && upper(line[0]) == 'M' && upper(line[1]) == 'A' && upper(line[2]) == 'K' &&
      upper(line[3]) == 'E') {
    entry.kind = EntryKind::resign;
    return entry;
  }
  if (line.size() < 4 || !is_coordinate(line[0]) || !is_coordinate(line[1])) return entry;
  // The destination comes first: "7677" goes to 52 from 61, and "55FU" drops on 41.
  entry.to = square_at(line.substr(0, 2));
  if (is_coordinate(line[2]) && is_coordinate(line[3])) {
    entry.kind = EntryKind::move;
    entry.from = square_at(line.substr(2, 2));
    entry.promote = line.size() >= 5 && upper(line[4]) == 'N' ? 1 : 0;
  } else if (const int kind = drop_kind(line[2], line[3]); kind != 0) {
    entry.kind = EntryKind::move;
    entry.from = DROP_BASE + kind;
  }
  return entry;
}

int find_entry(const Entry& entry, const int* from, const int* to, const int* promote, int n) {
  if (entry.kind != EntryKind::move) return -1;
  const bool drop = entry.from > DROP_BASE;
  for (int i = 0; i < n; ++i)
    if (to[i] == entry.to && from[i] == entry.from && (drop || promote[i] == entry.promote)) return i;
  return -1;
}

int read_move(Console& console, int* from, int* to, int* promote, int n) {
  std::string line;
  while (console.read_line(">", line) == ReadStatus::line) {
    const Entry entry = parse_entry(line);
    if (entry.kind == EntryKind::resign) return 0;
    if (find_entry(entry, from, to, promote, n) < 0) continue;
    // This overwrites the first legal move, so the lists are no longer complete afterwards.
    from[0] = entry.from;
    to[0] = entry.to;
    promote[0] = entry.promote;
    // Never 0, which is kept for resignation and the end of input.
    return entry.from;
  }
  return 0;
}

}  // namespace driver
