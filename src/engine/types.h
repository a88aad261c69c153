// The engine's words that every room uses, from the search board up: moves
// and games in the rules' numbering, the entering-king rule, and the flags
// raised from outside while a search runs. engine.h is the face built on them.
#pragma once

#include <atomic>
#include <vector>

#include "rules/position.h"

namespace engine {

struct Move {
  int from = 0;  // square 1..81, or DROP_BASE + kind for a drop
  int to = 0;
  int promote = 0;
  friend bool operator==(const Move&, const Move&) = default;
};

// The game so far: the position at `start` (with `start_ply` plies before it,
// so the side to move there is start_ply & 1) and the moves played since.
struct Game {
  Position start{};
  int start_ply = 0;
  std::vector<Move> moves;
};

// When a side may declare a win with its king in the enemy camp.
enum class EnteringKingRule {
  none,
  csa24,  // 31 points or more win
  csa27,  // 28 points or more for sente, 27 for gote
};

// Raised from outside while a search runs. `stop` ends it now; while `ponder`
// is true the clock does not run (ponderhit clears it and the budget starts then).
struct Control {
  std::atomic<bool> stop{false};
  std::atomic<bool> ponder{false};
};

}  // namespace engine
