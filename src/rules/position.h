// The position record, the Move, the game record and how a move changes a position.
//
// Squares are numbered square = file + 9 * (rank - 1); rank 1 is gote's back
// rank (printed at the top), file 1 is printed at the right:
//
//        file 9   8   7   6   5   4   3   2   1
//   rank 1    9   8   7   6   5   4   3   2   1
//   rank 2   18  17  16  15  14  13  12  11  10
//   ...
//   rank 9   81  80  79  78  77  76  75  74  73
//
// Sente moves toward rank 1 (forward is -9), gote toward rank 9 (+9).
// Promotion zones: squares 1..27 for sente, 55..81 for gote.
//
// A position is 100 signed bytes:
//   [0]       always 0
//   [1..81]   piece code on each square
//   [82]      always 0;  [82 + k] sente's count of kind k in hand (k = 1..7)
//   [90]      always 0;  [90 + k] gote's count of kind k in hand
//   [98]      square of the sente king;  [99] square of the gote king (0: none)
//
// A Move is three ints (from, to, promote): from is a square 1..81, or
// DROP_BASE + kind (101..107) for a drop; promote is 1 when the piece promotes.
#pragma once

#include <array>
#include <cstdint>

using Position = std::int8_t[100];

// Piece codes: sente positive, gote negated; promotion adds 8 to the magnitude.
enum PieceCode : std::int8_t {
  EMPTY = 0,
  FU = 1, KY = 2, KE = 3, GI = 4, KI = 5, KA = 6, HI = 7, OU = 8,
  TO = 9, NY = 10, NK = 11, NG = 12, UM = 14, RY = 15,
};
inline constexpr int PROMOTION_STEP = 8;
static_assert(TO == FU + PROMOTION_STEP && NY == KY + PROMOTION_STEP && NK == KE + PROMOTION_STEP &&
              NG == GI + PROMOTION_STEP && UM == KA + PROMOTION_STEP && RY == HI + PROMOTION_STEP);
static_assert((TO & 7) == FU && (UM & 7) == KA && (RY & 7) == HI && (OU & 7) == 0,
              "a taken piece goes to the hand as magnitude & 7");
// 13 would be a promoted gold; it never occurs.

inline constexpr int SENTE = 0;
inline constexpr int GOTE = 1;

inline constexpr int DROP_BASE = 100;
inline constexpr int SENTE_HAND = 82;  // byte SENTE_HAND + k holds sente's kind k
inline constexpr int GOTE_HAND = 90;
inline constexpr int SENTE_KING = 98;
inline constexpr int GOTE_KING = 99;

// Room in each move_list array. Any position with the game's 40 pieces has at
// most 925 pseudo-legal entries (372 board moves, 7 * 79 drops), so 1024 never
// truncates; the generators still stop at it, so no array is overrun.
inline constexpr int MAX_MOVES = 1024;
inline constexpr int MAX_PLIES = 3000;
// Two bytes per ply and the terminating 0 (rounded up to 6004).
inline constexpr int GAME_RECORD_SIZE = 2 * MAX_PLIES + 4;

extern const Position initial_position;

// The position from which the repetition rules replay the game record, and the
// ply number that it stands at (0, unless a position was set up mid-game).
// Record bytes 2p and 2p + 1 hold ply p for p from start_ply on.
extern Position start_position;
extern int start_ply;

namespace position_detail {
inline constexpr int neighbour_offsets[8] = {-10, -1, +8, +9, +10, +1, -8, -9};

constexpr std::array<std::uint8_t, 82> make_dir_flags() {
  std::array<std::uint8_t, 82> flags{};
  for (int s = 1; s <= 81; ++s) {
    const int file = (s - 1) % 9 + 1;
    const int rank = (s - 1) / 9 + 1;
    for (int b = 0; b < 8; ++b) {
      const int d = neighbour_offsets[b];
      const int file_step = (d == -10 || d == -1 || d == 8) ? -1 : (d == -8 || d == 1 || d == 10) ? 1 : 0;
      const int rank_step = (d - file_step) / 9;
      const int f = file + file_step;
      const int r = rank + rank_step;
      if (f >= 1 && f <= 9 && r >= 1 && r <= 9) flags[s] = static_cast<std::uint8_t>(flags[s] | (1u << b));
    }
  }
  return flags;
}

constexpr std::array<std::uint8_t, 82> make_column_of() {
  std::array<std::uint8_t, 82> column{};
  for (int s = 1; s <= 81; ++s) column[s] = static_cast<std::uint8_t>((s - 1) % 9);
  return column;
}
}  // namespace position_detail

// Bit b is set when the neighbour at offset {-10, -1, +8, +9, +10, +1, -8, -9}[b] is on the board.
inline constexpr std::array<std::uint8_t, 82> dir_flags = position_detail::make_dir_flags();
// file - 1 of each square (entry 0 is 0).
inline constexpr std::array<std::uint8_t, 82> column_of = position_detail::make_column_of();

static_assert(dir_flags[1] == 56 && dir_flags[5] == 62 && dir_flags[9] == 14 && dir_flags[10] == 248);
static_assert(dir_flags[18] == 143 && dir_flags[41] == 255 && dir_flags[73] == 224);
static_assert(dir_flags[77] == 227 && dir_flags[81] == 131 && dir_flags[0] == 0);

// Plays a move in place; checks nothing. side: 0 sente, 1 gote.
void apply_move(Position& position, int from, int to, int side, int promote);

// Writes ply `ply` into the record: destination (+100 for a promoting board
// move), source, then the 0 terminator. The record must have room for it.
void record_ply(std::uint8_t* game_record, int ply, int from, int to, int promote);

// Reads ply `ply` from the record back into a Move.
void decode_ply(const std::uint8_t* game_record, int ply, int& from, int& to, int& promote);
