// Attacks on the search board: whether and by what a square is attacked, who
// checks a king, whether a move checks, and static exchange values.
#pragma once

#include "engine/board.h"
#include "engine/rays.h"

namespace engine {

// Whether a piece of `by` attacks internal square s (on the board, or 0: never).
bool attacked(const Board& b, int s, int by);
// The material value of the cheapest piece of `by` that attacks s (a king's
// is far above every other piece), or 0 when none does.
int cheapest_attacker(const Board& b, int s, int by);
// Squares of the pieces of `by` that attack on-board square s, into out[0..1];
// returns how many were found, counting at most 2.
int find_checkers(const Board& b, int s, int by, int* out);

inline bool in_check(const Board& b) {
  return b.king[b.side] != 0 && attacked(b, b.king[b.side], b.side ^ 1);
}
// The side that just moved left its own king attacked.
inline bool mover_in_check(const Board& b) {
  const int mover = b.side ^ 1;
  return b.king[mover] != 0 && attacked(b, b.king[mover], b.side);
}

// False only when the move surely gives no check: its destination is off every
// line and knight jump to the enemy king, and it uncovers no line to it.
inline bool may_give_check(const Board& b, MoveWord m) {
  const int k = b.king[b.side ^ 1];
  if (k == 0) return false;
  if (check_reach[k][move_to(m)]) return true;
  return !move_is_drop(m) && aligned[k][move_from(m)];
}
// A pseudo-legal move of the side to move checks the enemy king: directly or
// by uncovering a slider (exact, without making the move).
bool gives_check(const Board& b, MoveWord m);

// Static exchange value of a capture or quiet move on its destination; a
// drop counts as 0 here (the ordering and pruning take drops as even).
int see(const Board& b, MoveWord m);
// Static exchange value of a drop on its square: 0, or the loss when the
// opponent wins the exchange that starts by taking the dropped piece.
int drop_see(const Board& b, MoveWord m);
// Material value of a piece code's kind, for ordering and exchange.
int piece_value(int piece);

}  // namespace engine
