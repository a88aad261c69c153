// The search's one face for the evaluation: the network when one is given,
// the classical evaluation otherwise, so that the search need not know which.
// The board knows neither; the searcher tells the evaluator about each move
// it makes and takes back on the path it evaluates, and the network keeps its
// sums along that path. Moves made only to test something (legality, a check,
// a mate search) are not told.
#pragma once

#include <memory>

#include "engine/board.h"
#include "engine/eval/eval.h"
#include "engine/nnue/nnue.h"

namespace engine {

class Evaluator {
 public:
  // The net's sums are made with the evaluator (and so with its worker), so
  // that a thread count whose memory cannot be had is refused when it is
  // set, not in a search.
  Evaluator() : accumulators_(std::make_unique<nnue::Accumulators>()) {}

  // The path starts at `b`, evaluated with `net` (null: the classical evaluation).
  void start(const nnue::Net* net, const Board& b) {
    net_ = net;
    if (net_ == nullptr) return;
    nnue::attach(*accumulators_, *net_, b);
  }
  // Move `m` was just made on `b` with the undo record `u`.
  void moved(const Board& b, MoveWord m, const Undo& u) {
    if (net_ != nullptr) nnue::record_move(*accumulators_, b, m, u.captured);
  }
  // The last move told was taken back.
  void unmoved() {
    if (net_ != nullptr) nnue::record_unmake(*accumulators_);
  }
  // The side to move's score in centipawns on `b`, the end of the path.
  int evaluate(const Board& b) {
    return net_ != nullptr ? nnue::evaluate(*accumulators_, b) : engine::evaluate(b);
  }

 private:
  const nnue::Net* net_ = nullptr;
  std::unique_ptr<nnue::Accumulators> accumulators_;  // the net's sums, kept between searches
};

}  // namespace engine
