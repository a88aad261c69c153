// Evaluation speed: static evaluations per second on positions of each phase,
// and the network's parts: a move made, evaluated and taken back, a king
// move into another bucket, sums recomputed in full, the layers alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/board.h"
#include "engine/eval/eval.h"
#include "engine/movegen.h"
#include "engine/nnue/nnue.h"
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

const engine::nnue::Net& bench_net() {
  static const std::unique_ptr<engine::nnue::Net> net = engine::nnue::random_net(1);
  return *net;
}

// The position of `sfen` with the bench net attached and evaluated once;
// false (the run skipped) when the SFEN is refused.
bool net_board(benchmark::State& state, const char* sfen, engine::Board& b, engine::nnue::Accumulators& acc) {
  Position position;
  int side = 0;
  if (!load_position(state, sfen, position, side)) return false;
  engine::set_board(b, position, side);
  engine::nnue::attach(acc, bench_net(), b);
  benchmark::DoNotOptimize(engine::nnue::evaluate(acc, b));
  return true;
}

// Each of `moves` in turn made, evaluated by the net (the sums brought up to
// date from the parent's) and taken back.
void make_evaluate_unmake(benchmark::State& state, engine::Board& b, engine::nnue::Accumulators& acc,
                          const std::vector<engine::MoveWord>& moves) {
  std::size_t i = 0;
  for (auto _ : state) {
    const engine::MoveWord m = moves[i];
    i = i + 1 == moves.size() ? 0 : i + 1;
    engine::Undo u;
    engine::make_move(b, m, u);
    engine::nnue::record_move(acc, b, m, u.captured);
    benchmark::DoNotOptimize(engine::nnue::evaluate(acc, b));
    engine::unmake_move(b, m, u);
    engine::nnue::record_unmake(acc);
  }
  state.SetItemsProcessed(state.iterations());
}

// Every legal move.
void net_move(benchmark::State& state, const char* sfen) {
  engine::Board b;
  auto acc = std::make_unique<engine::nnue::Accumulators>();
  if (!net_board(state, sfen, b, *acc)) return;
  static engine::MoveList list;
  engine::generate_legal(b, list);
  make_evaluate_unmake(state, b, *acc, std::vector<engine::MoveWord>(list.moves, list.moves + list.count));
}

// The king's moves alone, each into another bucket: the mover's view comes
// from the cached sums of the bucket the king entered (the position of its
// last visit, so nothing differs) instead of from scratch.
void net_king_move(benchmark::State& state, const char* sfen) {
  engine::Board b;
  auto acc = std::make_unique<engine::nnue::Accumulators>();
  if (!net_board(state, sfen, b, *acc)) return;
  static engine::MoveList list;
  engine::generate_legal(b, list);
  std::vector<engine::MoveWord> moves;
  for (int k = 0; k < list.count; ++k)
    if (engine::move_from(list.moves[k]) == b.king[b.side]) moves.push_back(list.moves[k]);
  if (moves.empty()) {
    state.SkipWithError("the king has no move");
    return;
  }
  make_evaluate_unmake(state, b, *acc, moves);
}

void net_refresh(benchmark::State& state, const char* sfen) {
  Position position;
  int side = 0;
  if (!load_position(state, sfen, position, side)) return;
  engine::Board b;
  engine::set_board(b, position, side);
  alignas(64) std::int16_t sums[2][engine::nnue::L1];
  for (auto _ : state) {
    engine::nnue::full_sums(bench_net(), b, SENTE, sums[0]);
    engine::nnue::full_sums(bench_net(), b, GOTE, sums[1]);
    benchmark::DoNotOptimize(sums);
  }
  state.SetItemsProcessed(state.iterations());
}

template <bool avx2>
void net_layers(benchmark::State& state) {
  alignas(64) std::int16_t sums[2][engine::nnue::L1];
  for (int i = 0; i < engine::nnue::L1; ++i) sums[0][i] = sums[1][i] = static_cast<std::int16_t>(i % 150 - 10);
  for (auto _ : state) {
    benchmark::DoNotOptimize(sums);
    benchmark::DoNotOptimize(avx2 ? engine::nnue::forward_avx2(bench_net(), sums[0], sums[1])
                                  : engine::nnue::forward_plain(bench_net(), sums[0], sums[1]));
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(net_move, castled, "ln1g3nl/1r3kgs1/p2ppp1pp/1pps2p2/9/2PP3P1/PPBS1PP1P/2GK3R1/LN3G1NL b BPs 1");
BENCHMARK_CAPTURE(net_move, festival, "l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1");
BENCHMARK_CAPTURE(net_king_move, castled, "ln1g3nl/1r3kgs1/p2ppp1pp/1pps2p2/9/2PP3P1/PPBS1PP1P/2GK3R1/LN3G1NL b BPs 1");
BENCHMARK_CAPTURE(net_refresh, castled, "ln1g3nl/1r3kgs1/p2ppp1pp/1pps2p2/9/2PP3P1/PPBS1PP1P/2GK3R1/LN3G1NL b BPs 1");
BENCHMARK_TEMPLATE(net_layers, false);
BENCHMARK_TEMPLATE(net_layers, true);

BENCHMARK_CAPTURE(run, start, "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1");
BENCHMARK_CAPTURE(run, castled, "ln1g3nl/1r3kgs1/p2ppp1pp/1pps2p2/9/2PP3P1/PPBS1PP1P/2GK3R1/LN3G1NL b BPs 1");
BENCHMARK_CAPTURE(run, festival, "l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1");
BENCHMARK_CAPTURE(run, sparse, "R8/2K1S1SSk/4B4/9/9/9/9/9/1L1L1L3 b RBGSNLP3g3n17p 1");
