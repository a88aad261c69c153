#include "engine/time_budget.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// The least share of a move while the clock allows it: below this an
// iteration or two is all a search gets.
constexpr std::int64_t MIN_SHARE_MS = 10;
}  // namespace

TimeBudget time_budget(const Limits& limits, int side, int margin_ms) {
  TimeBudget budget;
  const auto keep_back = [&](std::int64_t time) { return std::min<std::int64_t>(std::max(0, margin_ms), time / 2); };
  if (limits.movetime_ms > 0) {
    budget.hard_ms = budget.soft_ms = std::max<std::int64_t>(1, limits.movetime_ms - keep_back(limits.movetime_ms));
    budget.use_all_time = true;
  } else if (!limits.infinite) {
    const std::int64_t left = std::max<std::int64_t>(0, limits.time_left_ms[side]);
    const std::int64_t inc = std::max<std::int64_t>(0, limits.increment_ms[side]);
    const std::int64_t byoyomi = std::max<std::int64_t>(0, limits.byoyomi_ms);
    if (limits.time_left_ms[side] >= 0 || byoyomi > 0 || inc > 0) {
      // The increment is added to the clock after the move, so this move can
      // spend only what is left and the byoyomi; the increment only lets it
      // plan on more. The margin guards the hard limit alone: taken from the
      // move's share too, it would leave nothing of a short clock (4 s left
      // and a 100 ms margin gave a share of 0 and a move of depth 1).
      const std::int64_t margin = keep_back(left + byoyomi);
      const std::int64_t available = left + byoyomi - margin;
      std::int64_t soft = std::max(left / 40 + inc + byoyomi, MIN_SHARE_MS);
      std::int64_t hard = left > 0 ? std::min(available, soft * 3 + left / 20) : available;
      if (byoyomi > 0 && left == 0) {
        soft = hard;
        budget.use_all_time = true;
      }
      budget.hard_ms = std::max<std::int64_t>(1, hard);
      budget.soft_ms = std::clamp<std::int64_t>(soft, 1, budget.hard_ms);
    }
  }
  return budget;
}

void note_iteration(Stability& stability, bool best_move_changed, int previous_score, int score) {
  stability.best_move_changes = stability.best_move_changes / 2 + (best_move_changed ? 1 : 0);
  stability.score_fall_cp = std::max(0, previous_score - score);
}

std::int64_t stretched_soft_ms(const TimeBudget& budget, const Stability& stability) {
  if (budget.soft_ms < 0 || budget.use_all_time) return budget.soft_ms;
  // A best move that keeps changing may take up to twice the soft limit; one
  // that has stood for several iterations, a fifth less.
  const double unsettled = 0.8 + 0.6 * std::min(stability.best_move_changes, 2.0);
  const double falling = 1.0 + std::min(stability.score_fall_cp, 150) / 300.0;
  const std::int64_t stretched = std::llround(static_cast<double>(budget.soft_ms) * unsettled * falling);
  return std::clamp<std::int64_t>(stretched, 1, budget.hard_ms);
}

}  // namespace engine
