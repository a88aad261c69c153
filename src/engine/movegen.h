// Move generation on the search board, evasions included, and the legality
// tests built on it. Moves go to a caller-owned list; nothing allocates.
#pragma once

#include <cstdint>

#include "engine/board.h"
#include "engine/rays.h"
#include "rules/position.h"

namespace engine {

struct MoveList {
  int count = 0;
  MoveWord moves[MAX_MOVES];
  int scores[MAX_MOVES];
};

enum class GenMode { all, captures };
// Pseudo-legal moves of the side to move (king safety not tested). With
// `every_promotion_choice` false, the rarely useful non-promotions of pawn,
// bishop and rook are left out. Captures mode: captures and pawn promotions.
void generate(const Board& b, GenMode mode, bool every_promotion_choice, MoveList& list);
// Pseudo-legal moves for a side in check: king moves, captures, and drops or
// moves onto the squares between the king and a single sliding checker.
void generate_evasions(const Board& b, bool every_promotion_choice, MoveList& list);

// The move word could come from generate() or generate_evasions() here
// (hash and killer moves are checked with it before being played).
bool is_pseudo_legal(const Board& b, MoveWord m);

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

// A pseudo-legal move is legal: own king safe and no pawn-drop mate. For
// speed the caller may instead make the move and test mover_in_check.
bool is_legal(Board& b, MoveWord m);
// The move is a pawn drop that gives check with no escape (made on b already).
bool pawn_drop_mates_after(Board& b, MoveWord m);
// The side to move has at least one legal move.
bool has_legal_move(Board& b);
// Every legal move, all promotion choices.
void generate_legal(Board& b, MoveList& list);

// Leaf count of the legal move tree to `depth` plies.
std::uint64_t perft(Board& b, int depth);

}  // namespace engine
