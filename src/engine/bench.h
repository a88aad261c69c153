// A fixed-depth search over fixed positions: with one thread, the node count
// is the search's signature (it changes exactly when the search does) and nps
// its speed; with a move time and several threads, it measures their speed.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "engine/engine.h"

namespace engine {

struct BenchSettings {
  int depth = 6;
  int threads = 1;
  std::int64_t movetime_ms = -1;  // when given, each position is searched this long instead of to `depth`
  std::string eval_file = default_eval_file();  // as Options::eval_file
};

struct BenchResult {
  std::int64_t nodes = 0;
  std::int64_t ms = 0;
  std::string error;  // why nothing was searched (the net file refused); empty when it ran
};

// Searches each position with a new game of a fresh engine (default options
// but the thread count and net file), printing each node count and the totals
// (or only why the net file was refused).
// Ends early, saying so, when `control.stop` is raised.
BenchResult run_bench(const BenchSettings& settings, std::ostream& out, Control& control);

}  // namespace engine
