// What the bench and the tests read back from the last search.
#pragma once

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

// Nodes visited by the last call of search().
std::int64_t last_search_nodes();

}  // namespace engine
