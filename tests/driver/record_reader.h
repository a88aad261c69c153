// A reader of the game records the console game writes (KIF in Shift_JIS or
// UTF-8, CSA), as a GUI reads them: every move is decoded from its text alone
// and replayed with the rules from the start, so a record whose moves are not
// the game's, or not legal, is found out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "board_text.h"
#include "support/rules_game.h"

struct ReadRecord {
  std::string error;                          // empty when the whole record was read
  std::map<std::string, std::string> header;  // KIF: key to value; CSA: "N+", "N-", "$START_TIME"
  RulesGame game;                             // the moves, replayed
  std::vector<std::int64_t> seconds;          // each move's time
  std::string end;                            // the end word: 投了, %TORYO, ...
  std::vector<std::string> after_end;         // the lines after it
};

namespace record_reader {

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

inline constexpr const char* kif_files[] = {"１", "２", "３", "４", "５", "６", "７", "８", "９"};
inline constexpr const char* kif_ranks[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
// Piece names by magnitude; 13 never occurs. 王 and 竜 are read as well.
inline constexpr const char* kif_pieces[16] = {"",   "歩", "香",   "桂",   "銀",   "金", "角", "飛",
                                               "玉", "と", "成香", "成桂", "成銀", "",   "馬", "龍"};
inline constexpr const char* csa_pieces[16] = {"",   "FU", "KY", "KE", "GI", "KI", "KA", "HI",
                                               "OU", "TO", "NY", "NK", "NG", "",   "UM", "RY"};

inline bool take(std::string_view& text, std::string_view word) {
  if (text.substr(0, word.size()) != word) return false;
  text.remove_prefix(word.size());
  return true;
}

inline int magnitude(int piece) { return piece < 0 ? -piece : piece; }

// Whether `text` fits `mask`, where # stands for any digit and every other
// character for itself.
inline bool fits(std::string_view text, std::string_view mask) {
  if (text.size() != mask.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (mask[i] == '#' ? text[i] < '0' || text[i] > '9' : text[i] != mask[i]) return false;
  return true;
}

// The digits at the front of `text`, taken off it; -1 when there are none.
inline long long take_number(std::string_view& text) {
  long long n = -1;
  while (!text.empty() && text[0] >= '0' && text[0] <= '9') {
    n = (n < 0 ? 0 : n * 10) + (text[0] - '0');
    text.remove_prefix(1);
  }
  return n;
}

// A KIF move line: "   1 ７六歩(77)   ( 0:16/00:00:16)" gives 1, the move
// text and 16 seconds; false when the line is not one.
inline bool kif_move_line(std::string_view line, int& number, std::string& move, long long& seconds) {
  while (!line.empty() && line[0] == ' ') line.remove_prefix(1);
  const long long n = take_number(line);
  const std::size_t open = line.rfind('(');
  if (n < 0 || line.empty() || line[0] != ' ' || open == std::string_view::npos) return false;
  std::string_view time = line.substr(open + 1);
  std::string_view text = line.substr(1, open - 1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!time.empty() && time[0] == ' ') time.remove_prefix(1);
  const long long minutes = take_number(time);
  if (text.empty() || minutes < 0 || !fits(time, ":##/##:##:##)")) return false;
  number = static_cast<int>(n);
  move = std::string(text);
  seconds = minutes * 60 + (time[1] - '0') * 10 + (time[2] - '0');
  return true;
}

// Shift_JIS as UTF-8, for the characters a KIF record holds (the system's
// converter gives the pairs); empty when a byte pair is none of them.
inline std::string utf8_of_kif(const std::string& bytes) {
  static const std::string known =
      "１２３４５６７８９一二三四五六七八九歩香桂銀金角飛玉王と成馬龍竜同　打投了中断千日手詰み反則負け勝ち"
      "開始時：合割平先後数指消費間までの";
  std::map<std::string, std::string> pairs;
  for (std::size_t i = 0; i < known.size();) {
    std::size_t length = 1;
    while (i + length < known.size() && (static_cast<unsigned char>(known[i + length]) & 0xC0) == 0x80)
      ++length;
    const std::string character = known.substr(i, length);
    pairs[shift_jis(character)] = character;
    i += length;
  }
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      out += bytes[i];
      continue;
    }
    const auto found = pairs.find(bytes.substr(i, 2));
    if (found == pairs.end()) return {};
    out += found->second;
    ++i;
  }
  return out;
}

inline ReadRecord read_kif(const std::string& text) {
  ReadRecord read;
  const std::vector<std::string> lines = lines_of(text);
  std::size_t i = 0;
  for (; i < lines.size() && lines[i].rfind("手数----", 0) != 0; ++i) {
    if (lines[i].empty() || lines[i][0] == '#') continue;
    const std::size_t colon = lines[i].find("：");
    if (colon == std::string::npos) {
      read.error = "header line without a colon: " + lines[i];
      return read;
    }
    read.header[lines[i].substr(0, colon)] = lines[i].substr(colon + std::string("：").size());
  }
  if (i == lines.size()) {
    read.error = "no move list";
    return read;
  }
  int previous_to = 0;
  for (++i; i < lines.size(); ++i) {
    int number = 0;
    std::string move_text;
    long long seconds = 0;
    if (!kif_move_line(lines[i], number, move_text, seconds)) {
      read.error = "not a move line: " + lines[i];
      return read;
    }
    if (number != read.game.ply() + 1) {
      read.error = "move number out of order: " + lines[i];
      return read;
    }
    for (const char* word : {"投了", "中断", "千日手", "詰み", "反則負け"})
      if (move_text == word) read.end = word;
    if (!read.end.empty()) {
      read.after_end.assign(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end());
      return read;
    }
    std::string_view rest = move_text;
    Move move;
    if (take(rest, "同　")) {
      move.to = previous_to;
    } else {
      int file = 0, rank = 0;
      for (int k = 0; k < 9; ++k)
        if (take(rest, kif_files[k])) file = k + 1;
      for (int k = 0; k < 9; ++k)
        if (take(rest, kif_ranks[k])) rank = k + 1;
      move.to = file == 0 || rank == 0 ? 0 : file + 9 * (rank - 1);
    }
    int piece = 0;
    for (const int p : {10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15})
      if (piece == 0 && take(rest, kif_pieces[p])) piece = p;
    if (piece == 0 && (take(rest, "王"))) piece = OU;
    if (piece == 0 && (take(rest, "竜"))) piece = RY;
    move.promote = take(rest, "成") ? 1 : 0;
    if (take(rest, "打")) {
      move.from = DROP_BASE + piece;
    } else if (rest.size() == 4 && rest[0] == '(' && rest[3] == ')') {
      move.from = (rest[1] - '0') + 9 * (rest[2] - '1');
      if (magnitude(read.game.position[move.from]) != piece) {
        read.error = "the piece named is not on the source square: " + lines[i];
        return read;
      }
    } else {
      read.error = "cannot read the move: " + lines[i];
      return read;
    }
    if (move.to == 0 || piece == 0 || !read.game.allows(move)) {
      read.error = "not a legal move: " + lines[i];
      return read;
    }
    read.game.play(move);
    read.seconds.push_back(seconds);
    previous_to = move.to;
  }
  read.error = "the record has no end";
  return read;
}

inline ReadRecord read_csa(const std::string& text) {
  ReadRecord read;
  const std::vector<std::string> lines = lines_of(text);
  std::size_t i = 0;
  if (lines.empty() || lines[0] != "V2.2") {
    read.error = "no version line";
    return read;
  }
  for (i = 1; i < lines.size() && lines[i] != "PI"; ++i) {
    if (lines[i].rfind("N+", 0) == 0 || lines[i].rfind("N-", 0) == 0)
      read.header[lines[i].substr(0, 2)] = lines[i].substr(2);
    else if (lines[i].rfind("$START_TIME:", 0) == 0)
      read.header["$START_TIME"] = lines[i].substr(12);
    else if (lines[i].empty() || lines[i][0] != '\'') {
      read.error = "unknown header line: " + lines[i];
      return read;
    }
  }
  if (i + 1 >= lines.size() || lines[i + 1] != "+") {
    read.error = "no even game with sente to move";
    return read;
  }
  // Each move is two lines: the move and its time.
  for (i += 2; i < lines.size(); i += 2) {
    if (lines[i].rfind("%", 0) == 0) {
      read.end = lines[i];
      read.after_end.assign(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end());
      return read;
    }
    // "+7776FU": the side, the source (00 for a drop), the destination, the piece after the move.
    const std::string& line = lines[i];
    const bool sente_to_move = (read.game.ply() & 1) == SENTE;
    if (!fits(line.substr(0, 5), line[0] == '+' ? "+####" : "-####") || line.size() != 7 ||
        (line[0] == '+') != sente_to_move || line[3] == '0' || line[4] == '0') {
      read.error = "not a move of the side to move: " + line;
      return read;
    }
    int piece = 0;
    for (int p = 1; p < 16; ++p)
      if (line.substr(5) == csa_pieces[p]) piece = p;
    Move move;
    move.to = (line[3] - '0') + 9 * (line[4] - '1');
    if (line[1] == '0' && line[2] == '0') {
      move.from = DROP_BASE + piece;
    } else {
      move.from = (line[1] - '0') + 9 * (line[2] - '1');
      const int before = move.from >= 1 && move.from <= 81 ? magnitude(read.game.position[move.from]) : 0;
      if (piece != before && piece != before + PROMOTION_STEP) {
        read.error = "the piece named is not the one on the source square: " + line;
        return read;
      }
      move.promote = piece != before ? 1 : 0;
    }
    if (piece == 0 || !read.game.allows(move)) {
      read.error = "not a legal move: " + lines[i];
      return read;
    }
    read.game.play(move);
    std::string_view time = i + 1 < lines.size() ? std::string_view(lines[i + 1]) : std::string_view();
    const long long seconds = take(time, "T") ? take_number(time) : -1;
    if (seconds < 0 || !time.empty()) {
      read.error = "no time after " + line;
      return read;
    }
    read.seconds.push_back(seconds);
  }
  read.error = "the record has no end";
  return read;
}

}  // namespace record_reader
