// Attack-test speed: squares examined per second, over every square of two positions.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "rules/attack.h"
#include "bench_position.h"

namespace {

// Loads the SFEN once, then asks for both sides about squares 1 to 81 in each iteration, adding
// 162 to the query count that is reported as a rate; a refused SFEN returns before the loop.
void run(benchmark::State& state, const char* sfen) {
  Position position;
  int side = 0;
  if (!load_position(state, sfen, position, side)) return;
  std::int64_t queries = 0;
  for (auto _ : state) {
    int found = 0;
    for (int square = 1; square <= 81; ++square) {
      // Counts a hit as 1 whatever nonzero value comes back; the sum keeps the calls from being
      // optimized away.
      found += attacked_by_sente(position, square) != 0;
      found += attacked_by_gote(position, square) != 0;
    }
    benchmark::DoNotOptimize(found);
    queries += 2 * 81;
  }
  state.counters["queries"] = benchmark::Counter(static_cast<double>(queries), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(run, start, "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1");
BENCHMARK_CAPTURE(run, festival, "l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1");
BENCHMARK_CAPTURE(run, sparse, "R8/2K1S1SSk/4B4/9/9/9/9/9/1L1L1L3 b RBGSNLP3g3n17p 1");
