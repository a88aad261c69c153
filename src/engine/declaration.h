// The entering-king declaration: a side whose king has entered the enemy
// camp with enough pieces there and in hand may declare, and wins.
#pragma once

#include "engine/board.h"
#include "engine/types.h"

namespace engine {

// Whether the side to move may declare a win now under `rule`: its king in
// the enemy camp and not in check, at least 10 of its other pieces in the
// camp, and enough points among those and the pieces in hand (bishops and
// rooks, promoted or not, 5 each, the others 1).
bool can_declare(const Board& b, EnteringKingRule rule);

// The side that just moved will be ready to declare on its next turn unless
// this move changes that (a check, or a capture in the camp): a threat as
// strong as one of mate.
bool threatens_to_declare(const Board& b, EnteringKingRule rule);

}  // namespace engine
