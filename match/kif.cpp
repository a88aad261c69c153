/*
 * Turns a played game into KIF text and saves it. The text opens with the start position, drawn as
 * a board unless it is the usual start, and then replays the moves on a Position of its own,
 * because a KIF move names the moving piece and a USI board move does not. Squares are numbered
 * file + 9 * (rank - 1), and a negative piece code belongs to gote.
 */
#include "match/kif.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "rules/notation.h"
#include "rules/position.h"

namespace match {

namespace {

const char* const digits[10] = {"", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
const char* const kanji[10] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
// By piece magnitude (13 never occurs).
const char* const piece_names[16] = {"", "歩", "香", "桂", "銀", "金", "角", "飛", "玉",
                                     "と", "成香", "成桂", "成銀", "", "馬", "龍"};
// One character a piece, for the board diagram.
const char* const board_names[16] = {"", "歩", "香", "桂", "銀", "金", "角", "飛", "玉",
                                     "と", "杏", "圭", "全", "", "馬", "龍"};

// Each time is rounded to the nearest second by itself: 1500 ms with a total of 3725000 ms gives
// "( 0:02/01:02:05)". The caller sums the total in milliseconds, so the rounding of single moves
// does not pile up in it.
std::string clock_text(long long ms, long long total_ms) {
  const long long s = (ms + 500) / 1000, t = (total_ms + 500) / 1000;
  char text[48];
  std::snprintf(text, sizeof text, "(%2lld:%02lld/%02lld:%02lld:%02lld)", s / 60, s % 60, t / 3600, t / 60 % 60,
                t % 60);
  return text;
}

void hand_text(std::string& out, const Position& p, int side) {
  out += side == SENTE ? "先手の持駒：" : "後手の持駒：";
  const int base = side == SENTE ? SENTE_HAND : GOTE_HAND;
  bool any = false;
  for (int kind = HI; kind >= FU; --kind) {
    const int n = p[base + kind];
    if (n == 0) continue;
    out += piece_names[kind];
    // A single piece gets no count. From ten on the units follow 十, so 18 pawns read 歩十八.
    if (n > 1) out += n >= 10 ? std::string("十") + kanji[n - 10] : kanji[n];
    out += "　";
    any = true;
  }
  if (!any) out += "なし";
  out += "\n";
}

void board_text(std::string& out, const Position& p, int side) {
  hand_text(out, p, GOTE);
  out += "  ９ ８ ７ ６ ５ ４ ３ ２ １\n+---------------------------+\n";
  for (int rank = 1; rank <= 9; ++rank) {
    out += "|";
    for (int file = 9; file >= 1; --file) {
      // The diagram runs from file 9 on the left to file 1, so file 7 on rank 6 reads square 7 + 9
      // * 5 = 52.
      const int code = p[file + 9 * (rank - 1)];
      if (code == 0) {
        out += " ・";
      } else {
        out += code > 0 ? " " : "v";
        out += board_names[code > 0 ? code : -code];
      }
    }
    out += std::string("|") + kanji[rank] + "\n";
  }
  out += "+---------------------------+\n";
  hand_text(out, p, SENTE);
  if (side == GOTE) out += "後手番\n";
}

}  // namespace

std::string kif_text(const GameResult& g) {
  std::string out = "# KIF\n";
  Position p;
  int side = SENTE, move_number = 1;
  // A start that does not parse leaves the record with its heading alone.
  if (parse_sfen(g.start_sfen, p, side, move_number) != PARSE_OK) return out;
  // The parsed position is compared, not the text, so an SFEN that spells out the usual start
  // counts as standard too.
  const bool standard = std::memcmp(p, initial_position, sizeof(Position)) == 0 && side == SENTE;
  if (standard) {
    out += "手合割：平手\n";
  } else {
    board_text(out, p, side);
  }
  out += "先手：" + g.sente + "\n後手：" + g.gote + "\n";
  out += "手数----指手---------消費時間--\n";
  int last_to = 0;
  long long total[2] = {0, 0};
  const std::size_t engine_from = static_cast<std::size_t>(g.opening_plies);
  for (std::size_t i = 0; i < g.moves.size(); ++i) {
    int from = 0, to = 0, promote = 0;
    if (parse_usi_move(g.moves[i], from, to, promote) != PARSE_OK) break;
    const int mover = (side + static_cast<int>(i)) & 1;
    // 同 stands for the square the move before went to. last_to starts at 0, which is no square, so
    // the first move is written out. Square 52 gives 51 % 9 + 1 = 7 and 51 / 9 + 1 = 6, hence ７六.
    std::string text = to == last_to ? std::string("同　") : std::string(digits[(to - 1) % 9 + 1]) + kanji[(to - 1) / 9 + 1];
    if (from > DROP_BASE) {
      text += piece_names[from - DROP_BASE];
      text += "打";
    } else {
      // Read before apply_move changes the board: the record names the piece as it was before
      // promotion and adds 成.
      const int code = p[from];
      text += piece_names[code > 0 ? code : -code];
      if (promote) text += "成";
      char source[32];
      std::snprintf(source, sizeof source, "(%d%d)", (from - 1) % 9 + 1, (from - 1) / 9 + 1);
      text += source;
    }
    long long ms = 0;
    // g.times starts at the first move after the opening. With 4 opening plies, i = 6 takes
    // times[2], and the opening moves count as 0 ms.
    if (i >= engine_from && i - engine_from < g.times.size()) ms = g.times[i - engine_from];
    total[mover] += ms;
    char number[32];
    std::snprintf(number, sizeof number, "%4zu ", i + 1);
    out += number + text + "   " + clock_text(ms, total[mover]) + "\n";
    apply_move(p, from, to, mover, promote);
    last_to = to;
  }
  const std::size_t n = g.moves.size();
  char number[32];
  std::snprintf(number, sizeof number, "%4zu ", n + 1);
  const std::string& r = g.reason;
  // Endings without a word of their own, such as a crash or a bad answer, fall through to 反則負け;
  // the comment line at the end keeps the exact reason.
  const char* word = r == "checkmate" ? "詰み"
                     : r == "resignation" || r == "no legal move" ? "投了"
                     : r == "fourfold repetition" ? "千日手"
                     : r == "max plies" ? "持将棋"
                     : r == "declaration" ? "入玉勝ち"
                     : r == "time forfeit" ? "切れ負け"
                     : "反則負け";
  out += number + std::string(word) + "\n";
  if (g.result == "1/2-1/2") {
    out += "まで" + std::to_string(n) + "手で引き分け\n";
  } else {
    // A result other than a draw or "1-0" reads as a win for gote, so the game must be decided.
    // play_game calls write_kif only when it has an ending.
    out += "まで" + std::to_string(n) + "手で" + (g.result == "1-0" ? "先手" : "後手") + "の勝ち\n";
  }
  out += "*" + g.reason + (g.detail.empty() ? "" : ": " + g.detail) + "\n";
  return out;
}

bool write_kif(const std::string& dir, const GameResult& g) {
  char name[32];
  std::snprintf(name, sizeof name, "game%03d.kifu", g.game);
  std::ofstream out(std::filesystem::path(dir) / name);
  out << kif_text(g);
  return static_cast<bool>(out);
}

}  // namespace match
