// Time management: how long a move may take, and the clock that measures it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "engine/engine.h"

namespace engine {

struct TimeBudget {
  std::int64_t soft_ms = -1;  // start no new iteration after this; -1: no time limit
  std::int64_t hard_ms = -1;  // stop the search here
  bool use_all_time = false;  // movetime, or a byoyomi that cannot be saved
};

// The budget of a search by `side` under `limits`. The margin kept back for
// transport delays never takes more than half of the time there is.
TimeBudget time_budget(const Limits& limits, int side, int margin_ms);

// How settled the search looks after an iteration, for the time it may take.
struct Stability {
  double best_move_changes = 0;  // recent changes of the best move, older ones halved each iteration
  int score_fall_cp = 0;         // how far the score fell from the previous iteration
};

// Folds one completed iteration into `stability`.
void note_iteration(Stability& stability, bool best_move_changed, int previous_score, int score);

// The soft limit stretched where the position needs more time (an unstable
// best move, a falling score) and shrunk where the best move has settled,
// never past the hard limit.
std::int64_t stretched_soft_ms(const TimeBudget& budget, const Stability& stability);

// The time of one search. While pondering the clock does not run; it starts
// at the first look after the ponder flag is cleared. One thread starts it;
// any thread may read it.
class SearchClock {
 public:
  // Starts the clock unless `pondering`, at `since` when that is set (else
  // now); true when it runs.
  bool start_unless(bool pondering, std::chrono::steady_clock::time_point since = {}) {
    if (!running() && !pondering) {
      const auto start =
          since != std::chrono::steady_clock::time_point{} ? since : std::chrono::steady_clock::now();
      started_.store(start.time_since_epoch().count(), std::memory_order_relaxed);
      running_.store(true, std::memory_order_release);
    }
    return running();
  }
  bool running() const { return running_.load(std::memory_order_acquire); }
  // Milliseconds since the clock started, 0 before.
  std::int64_t elapsed_ms() const {
    if (!running()) return 0;
    const std::chrono::steady_clock::time_point start{
        std::chrono::steady_clock::duration(started_.load(std::memory_order_relaxed))};
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
  }

 private:
  std::atomic<std::chrono::steady_clock::rep> started_{0};
  std::atomic<bool> running_{false};
};

}  // namespace engine
