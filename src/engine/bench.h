// A fixed-depth search over fixed positions: the node count is the search's
// signature (it changes exactly when the search does) and nps its speed.
#pragma once

#include <cstdint>
#include <ostream>

namespace engine {

struct BenchResult {
  std::int64_t nodes = 0;
  std::int64_t ms = 0;
};

BenchResult run_bench(int depth, std::ostream& out);

}  // namespace engine
