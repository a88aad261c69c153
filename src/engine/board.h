// The search board: a padded mailbox with packed move words, make/unmake with
// an undo record on the caller's stack, and Zobrist keys kept incrementally.
// Moves are generated in engine/movegen.h; attacks, checks and exchanges are
// in engine/attacks.h.
//
// Internal squares: index = file + 11 * (rank + 1), so rank 1..9 lies on rows
// 2..10 and files 1..9 on columns 1..9; rows 0, 1, 11, 12 and columns 0, 10
// hold WALL, which stops every slide and knight jump without a bounds test.
//
//   index - 11: one rank toward rank 1 (sente's forward)
//   index - 1 : one file toward file 1
//
// Piece codes are the rules' codes (sente positive, gote negated).
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "rules/position.h"

namespace engine {

inline constexpr int BOARD_SIZE = 143;
inline constexpr std::int8_t WALL = 32;  // beyond every piece code
// Tables by piece code are indexed by code + 16, the wall included.
inline constexpr int CODE_TABLE = 64;
constexpr int code_index(int p) { return p + 16; }

// A move word: bits 0-7 destination, 8-15 source (0 for a drop), bit 16
// promotes, bits 17-19 the dropped kind. 0 is no move.
using MoveWord = std::uint32_t;
inline constexpr MoveWord NO_MOVE = 0;
constexpr int move_to(MoveWord m) { return static_cast<int>(m & 0xff); }
constexpr int move_from(MoveWord m) { return static_cast<int>((m >> 8) & 0xff); }
constexpr bool move_promotes(MoveWord m) { return ((m >> 16) & 1) != 0; }
constexpr int move_drop_kind(MoveWord m) { return static_cast<int>((m >> 17) & 7); }
constexpr bool move_is_drop(MoveWord m) { return move_from(m) == 0; }
constexpr MoveWord make_board_move(int from, int to, bool promote) {
  return static_cast<MoveWord>(to | (from << 8) | (promote ? 1 << 16 : 0));
}
constexpr MoveWord make_drop(int kind, int to) { return static_cast<MoveWord>(to | (kind << 17)); }

struct Board {
  std::int8_t sq[BOARD_SIZE];
  std::uint8_t hand[2][8];  // [side][kind 1..7]
  int king[2];              // internal square, 0 when the side has no king
  int side;                 // to move
  std::uint64_t key;
  std::uint16_t pawn_files[2];  // bit f: an unpromoted pawn of the side on file f
  int material;                 // material and piece-square sum, sente's view
  // occupied[side]: bit (rules square - 1), over two words, for each square
  // holding a piece of the side; set bits run in board order.
  std::uint64_t occupied[2][2];
};

struct Undo {
  std::uint64_t occupied[2][2];
  std::uint64_t key;
  int material;
  std::uint16_t pawn_files[2];
  std::int8_t captured;
};

// Square conversions between the rules' numbering (1..81) and internal
// indexes; 0 maps to 0 both ways (no square, e.g. a missing king).
inline constexpr std::array<std::uint8_t, 82> internal_square = [] {
  std::array<std::uint8_t, 82> t{};
  for (int s = 1; s <= 81; ++s) t[s] = static_cast<std::uint8_t>((s - 1) % 9 + 1 + 11 * ((s - 1) / 9 + 2));
  return t;
}();
inline constexpr std::array<std::uint8_t, BOARD_SIZE> rules_square = [] {
  std::array<std::uint8_t, BOARD_SIZE> t{};
  for (int s = 1; s <= 81; ++s) t[internal_square[s]] = static_cast<std::uint8_t>(s);
  return t;
}();
// Every on-board internal index, rank 1 first.
inline constexpr std::array<std::uint8_t, 81> board_squares = [] {
  std::array<std::uint8_t, 81> t{};
  for (int s = 1; s <= 81; ++s) t[s - 1] = internal_square[s];
  return t;
}();
static_assert(internal_square[1] == 23 && internal_square[81] == 119 && rules_square[119] == 81);

// Rank and file 1..9 of an internal square, 0 off the board.
inline constexpr std::array<int, BOARD_SIZE> rank_of = [] {
  std::array<int, BOARD_SIZE> t{};
  for (int s : board_squares) t[s] = s / 11 - 1;
  return t;
}();
inline constexpr std::array<int, BOARD_SIZE> file_of = [] {
  std::array<int, BOARD_SIZE> t{};
  for (int s : board_squares) t[s] = s % 11;
  return t;
}();

// Calls f(internal square) for each square set in `set` (bits as in
// Board::occupied), in board order.
template <typename F>
inline void for_each_square(const std::uint64_t (&set)[2], F&& f) {
  for (int w = 0; w < 2; ++w)
    for (std::uint64_t bits = set[w]; bits != 0; bits &= bits - 1) f(board_squares[64 * w + std::countr_zero(bits)]);
}

void set_board(Board& b, const Position& position, int side);
void to_position(const Board& b, Position& position);

// The key recomputed from scratch; debug checks compare it with b.key.
std::uint64_t compute_key(const Board& b);
int compute_material(const Board& b);
// Board, hands, king squares, pawn files, key and material are consistent.
bool board_ok(const Board& b);

void make_move(Board& b, MoveWord m, Undo& u);
void unmake_move(Board& b, MoveWord m, const Undo& u);
void make_null(Board& b, Undo& u);
void unmake_null(Board& b, const Undo& u);

}  // namespace engine
