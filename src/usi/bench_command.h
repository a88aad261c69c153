// The bench, from the command line or the bench command: its arguments and its run.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "engine/bench.h"

namespace usi {

inline constexpr int BENCH_DEFAULT_DEPTH = 6;
inline constexpr int BENCH_MAX_DEPTH = 64;

// Parses the arguments of bench ("[depth] [threads N] [movetime MS] [evalfile PATH]");
// returns a usage message and leaves the defaults when they are bad.
std::string parse_bench(std::string_view args, engine::BenchSettings& settings);

// The bench: fixed positions to a depth or for a move time each, with a
// fresh engine of default options but the thread count; prints per position
// and the totals.
void bench(std::ostream& out, const engine::BenchSettings& settings);

}  // namespace usi
