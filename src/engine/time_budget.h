// Time management: how long a move may take, and the clock that measures it.
#pragma once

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

// The time of one search. While pondering the clock does not run; it starts
// at the first look after the ponder flag is cleared.
class SearchClock {
 public:
  // Starts the clock unless `pondering`, at `since` when that is set (else
  // now); true when it runs.
  bool start_unless(bool pondering, std::chrono::steady_clock::time_point since = {}) {
    if (!running_ && !pondering) {
      started_ = since != std::chrono::steady_clock::time_point{} ? since : std::chrono::steady_clock::now();
      running_ = true;
    }
    return running_;
  }
  bool running() const { return running_; }
  // Milliseconds since the clock started, 0 before.
  std::int64_t elapsed_ms() const {
    if (!running_) return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point started_{};
  bool running_ = false;
};

}  // namespace engine
