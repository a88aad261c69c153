// The df-pn mate search on tsume positions of 9 to 23 plies: the first proof
// alone, and the search that goes on to the shortest mate.
#include <benchmark/benchmark.h>

#include <atomic>

#include "engine/engine.h"
#include "engine/mate/dfpn.h"
#include "rules/notation.h"

namespace {

const char* const puzzles[] = {
    "3S1k3/9/9/9/9/9/9/9/9 b GRN 1",       // 9 plies
    "4spk2/7g1/9/9/5R3/9/9/9/9 b RNG 1",   // 9
    "9/5k3/9/4B4/5P3/9/9/9/9 b RN 1",      // 11
    "8s/8k/6g2/5R3/9/9/9/9/9 b BG 1",      // 11
    "9/8k/9/8p/8G/9/9/9/9 b BSG 1",        // 15 or less
    "5gk2/6p2/5SR2/5S3/9/9/9/9/9 b PS 1",  // 23 or less
};

void solve(benchmark::State& state, bool shortest) {
  Position position;
  int side = 0, move_number = 1;
  parse_sfen(puzzles[state.range(0)], position, side, move_number);
  engine::Board b{};
  engine::set_board(b, position, side);
  const std::atomic<bool> never{false};
  engine::DfpnLimits limits;
  limits.shortest = shortest;
  std::int64_t nodes = 0;
  std::size_t plies = 0;
  for (auto _ : state) {
    const engine::DfpnResult r = engine::dfpn(b, limits, never);
    nodes += r.nodes;
    plies = r.line.size();
  }
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
  state.counters["plies"] = static_cast<double>(plies);
  state.SetLabel(puzzles[state.range(0)]);
}

void BM_DfpnFirstProof(benchmark::State& state) { solve(state, false); }
void BM_DfpnShortest(benchmark::State& state) { solve(state, true); }

// The small fixed-depth search where the alpha-beta search would call it: a
// mate in three, a tsume with no short mate, and a middle-game position.
const char* const mate_in_3_positions[] = {
    "7gk/9/7P1/9/9/9/9/9/K8 b RS 1",
    "3S1k3/9/9/9/9/9/9/9/9 b GRN 1",
    "l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1",
};

void BM_MateIn3(benchmark::State& state) {
  Position position;
  int side = 0, move_number = 1;
  parse_sfen(mate_in_3_positions[state.range(0)], position, side, move_number);
  engine::Board b{};
  engine::set_board(b, position, side);
  bool found = false;
  for (auto _ : state) {
    engine::MoveWord first = engine::NO_MOVE;
    found = engine::mate_in_3(b, first);
    benchmark::DoNotOptimize(first);
  }
  state.counters["found"] = found ? 1 : 0;
  state.SetLabel(mate_in_3_positions[state.range(0)]);
}

BENCHMARK(BM_MateIn3)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DfpnFirstProof)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DfpnShortest)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace
