// Evaluation speed: static evaluations per second on positions of each phase.
#include <benchmark/benchmark.h>

#include "engine/board.h"
#include "engine/eval.h"
#include "bench_position.h"

namespace {

void run(benchmark::State& state, const char* sfen) {
  Position position;
  int side = 0;
  if (!load_position(state, sfen, position, side)) return;
  engine::Board b;
  engine::set_board(b, position, side);
  for (auto _ : state) {
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(engine::evaluate(b));
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(run, start, "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1");
BENCHMARK_CAPTURE(run, castled, "ln1g3nl/1r3kgs1/p2ppp1pp/1pps2p2/9/2PP3P1/PPBS1PP1P/2GK3R1/LN3G1NL b BPs 1");
BENCHMARK_CAPTURE(run, festival, "l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1");
BENCHMARK_CAPTURE(run, sparse, "R8/2K1S1SSk/4B4/9/9/9/9/9/1L1L1L3 b RBGSNLP3g3n17p 1");
