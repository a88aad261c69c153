// Move ordering: each generated move gets a score, and the search takes the
// moves best first.
#pragma once

#include "engine/board.h"
#include "engine/history.h"
#include "engine/movegen.h"

namespace engine {

// What the ordering knows of the node besides the histories.
struct OrderingHints {
  MoveWord tt_move = NO_MOVE;
  MoveWord killers[2] = {NO_MOVE, NO_MOVE};
  MoveWord counter = NO_MOVE;                   // the countermove to the previous move
  const ContinuationTable* earlier[2] = {};     // the continuations of the last two moves
};

// Scores every move of `list`: the hash move, then winning or even captures
// by victim and attacker, promotions, killers, the countermove, quiet moves by
// history, and captures that lose material last. With `captures_only` (the
// capture search) captures are not tested by exchange.
void score_moves(const Board& b, const History& history, const OrderingHints& hints, bool captures_only,
                 MoveList& list);

// The move to try i-th: moves by score, ties by the lower move word (board
// moves by source square, then drops), one total order whatever order the
// generator listed them in. Call with i = 0, 1, 2, ... in turn.
MoveWord pick(MoveList& list, int i);

}  // namespace engine
