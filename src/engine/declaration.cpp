/*
 * Tests one side's king, camp pieces and points in a shared helper, which the side to move
 * combines with a check test and its opponent uses alone.
 */
#include "engine/declaration.h"

#include <cstdlib>

#include "engine/attacks.h"

namespace engine {

namespace {

bool in_enemy_camp(int s, int side) { return side == SENTE ? rank_of[s] <= 3 : rank_of[s] >= 7; }

// The low three bits drop promotion, so UM (14) scores as KA (6).
int points_of(int kind) { return (kind & 7) == KA || (kind & 7) == HI ? 5 : 1; }

// The declaration's conditions for `side` but the one about check.
bool ready_to_declare(const Board& b, int side, EnteringKingRule rule) {
  if (rule == EnteringKingRule::none) return false;
  const int king = b.king[side];
  if (king == 0 || !in_enemy_camp(king, side)) return false;
  int pieces = 0, points = 0;
  for_each_square(b.occupied[side], [&](int s) {
    const int kind = std::abs(b.sq[s]);
    if (kind == OU || !in_enemy_camp(s, side)) return;
    ++pieces;
    points += points_of(kind);
  });
  // Pieces in hand add points below but never count toward these ten.
  if (pieces < 10) return false;
  for (int kind = FU; kind <= HI; ++kind) points += b.hand[side][kind] * points_of(kind);
  // Ten camp pieces including one HI give 14, so sente under csa27 needs 14 more from hand.
  return points >= (rule == EnteringKingRule::csa24 ? 31 : side == SENTE ? 28 : 27);
}

}  // namespace

bool can_declare(const Board& b, EnteringKingRule rule) {
  return ready_to_declare(b, b.side, rule) && !in_check(b);
}

bool threatens_to_declare(const Board& b, EnteringKingRule rule) { return ready_to_declare(b, b.side ^ 1, rule); }

}  // namespace engine
