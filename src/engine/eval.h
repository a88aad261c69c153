// Static evaluation: material and placement (kept incrementally by the board)
// plus king safety, from the side to move. Weights: eval_weights.h.
#pragma once

#include "engine/board.h"

namespace engine {

int evaluate(const Board& b);

}  // namespace engine
