// The search board: a padded mailbox with packed move words, make/unmake with
// an undo record on the caller's stack, and Zobrist keys kept incrementally.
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
inline constexpr std::int8_t WALL = 32;  // beyond every piece code; tables indexed by code + 16 stay in 64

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

struct MoveList {
  int count = 0;
  MoveWord moves[MAX_MOVES];
  int scores[MAX_MOVES];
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

// Whether a piece of `by` attacks internal square s (on the board, or 0: never).
bool attacked(const Board& b, int s, int by);
// The material value of the cheapest piece of `by` that attacks s (a king's
// is far above every other piece), or 0 when none does.
int cheapest_attacker(const Board& b, int s, int by);
inline bool in_check(const Board& b) {
  return b.king[b.side] != 0 && attacked(b, b.king[b.side], b.side ^ 1);
}
// The side that just moved left its own king attacked.
inline bool mover_in_check(const Board& b) {
  const int mover = b.side ^ 1;
  return b.king[mover] != 0 && attacked(b, b.king[mover], b.side);
}

enum class GenMode { all, captures };
// Pseudo-legal moves of the side to move (king safety not tested). With
// `every_promotion_choice` false, the rarely useful non-promotions of pawn,
// bishop and rook are left out. Captures mode: captures and pawn promotions.
void generate(const Board& b, GenMode mode, bool every_promotion_choice, MoveList& list);
// Pseudo-legal moves for a side in check: king moves, captures, and drops or
// moves onto the squares between the king and a single sliding checker.
void generate_evasions(const Board& b, bool every_promotion_choice, MoveList& list);

using SquarePairs = std::array<std::array<std::uint8_t, BOARD_SIZE>, BOARD_SIZE>;

// Two distinct on-board squares on one rank, file or diagonal (a piece moving
// off such a line from its king might uncover a slider).
inline constexpr SquarePairs aligned = [] {
  SquarePairs t{};
  for (int a : board_squares)
    for (int c : board_squares) {
      const int dr = a / 11 - c / 11, df = a % 11 - c % 11;
      t[a][c] = a != c && (dr == 0 || df == 0 || dr == df || dr == -df) ? 1 : 0;
    }
  return t;
}();

// Whether a pseudo-legal move of the side to move could leave its own king
// attacked: always when in check or moving the king; a drop never otherwise;
// a board move only from a line through the king.
inline bool may_expose_king(const Board& b, MoveWord m, bool checked) {
  if (checked) return true;
  if (move_is_drop(m)) return false;
  const int from = move_from(m);
  const int k = b.king[b.side];
  return from == k || (k != 0 && aligned[k][from]);
}

// The move word could come from generate() or generate_evasions() here
// (hash and killer moves are checked with it before being played).
bool is_pseudo_legal(const Board& b, MoveWord m);

// Squares on one line or a knight's jump apart (either way up): a piece
// arriving on one might check a king on the other.
inline constexpr SquarePairs check_reach = [] {
  SquarePairs t{};
  for (int a : board_squares)
    for (int c : board_squares) {
      const int dr = a / 11 - c / 11, df = a % 11 - c % 11;
      t[a][c] = aligned[a][c] || ((dr == 2 || dr == -2) && (df == 1 || df == -1)) ? 1 : 0;
    }
  return t;
}();

// False only when the move surely gives no check: its destination is off every
// line and knight jump to the enemy king, and it uncovers no line to it.
inline bool may_give_check(const Board& b, MoveWord m) {
  const int k = b.king[b.side ^ 1];
  if (k == 0) return false;
  if (check_reach[k][move_to(m)]) return true;
  return !move_is_drop(m) && aligned[k][move_from(m)];
}

// A pseudo-legal move is legal: own king safe and no pawn-drop mate. For
// speed the caller may instead make the move and test mover_in_check.
bool is_legal(Board& b, MoveWord m);
// The move is a pawn drop that gives check with no escape (made on b already).
bool pawn_drop_mates_after(Board& b, MoveWord m);
// The side to move has at least one legal move.
bool has_legal_move(Board& b);
// Every legal move, all promotion choices.
void generate_legal(Board& b, MoveList& list);

// A pseudo-legal move of the side to move checks the enemy king: directly or
// by uncovering a slider (exact, without making the move).
bool gives_check(const Board& b, MoveWord m);

// Static exchange value of a capture or quiet move on its destination.
int see(const Board& b, MoveWord m);
// Material value of a piece code's kind, for ordering and exchange.
int piece_value(int piece);

std::uint64_t perft(Board& b, int depth);

}  // namespace engine
