// Static evaluation: material and placement (kept incrementally by the board)
// plus king safety, from the side to move. Weights: eval_weights.h. The
// search asks engine/evaluator.h, which chooses between this and the network.
#pragma once

#include "engine/board.h"
#include "engine/eval/eval_weights.h"

namespace engine {

int evaluate(const Board& b);
// The same evaluation with other weights, the material recomputed from them
// (slower: for tuning, not for the search).
int evaluate_with(const EvalWeights& w, const Board& b);

}  // namespace engine
