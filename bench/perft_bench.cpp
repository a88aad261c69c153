// perft speed: legal move sequences counted per second from fixed positions.
// Each run also checks its count against the published figure.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "rules/perft.h"
#include "bench_position.h"

namespace {

// Walks the legal move tree to a fixed depth from four positions and reports nodes and nodes per
// second. count_perft loads the SFEN, sets the shared start_position and start_ply to match, and
// passes perft a zeroed game record. A count that differs from the registered figure turns the run
// into an error.
constexpr const char* start = "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1";
constexpr const char* festival = "l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1";
constexpr const char* max_moves = "R8/2K1S1SSk/4B4/9/9/9/9/9/1L1L1L3 b RBGSNLP3g3n17p 1";
constexpr const char* middle_game =
    "8l/1l+R2P3/p2pBG1pp/kps1p4/Nn1P2G2/P1P1P2PP/1PS6/1KSG3+r1/LN2+p3L w Sbgn3p 124";

void count_perft(benchmark::State& state, const char* sfen, int depth, std::uint64_t expected) {
  Position position;
  int side = 0;
  if (!load_position(state, sfen, position, side)) return;
  // These globals outlive a run, so each benchmark sets them again; otherwise the previous
  // benchmark's start would remain.
  std::memcpy(start_position, position, sizeof(Position));
  // With gote to move the ply starts at 1, so its low bit names the side to move.
  start_ply = side;
  std::array<std::uint8_t, GAME_RECORD_SIZE> record{};
  std::uint64_t nodes = 0;
  for (auto _ : state) {
    nodes = perft(position, record.data(), side, depth);
    benchmark::DoNotOptimize(nodes);
  }
  // Holds the last iteration's count alone, checked outside the timed loop.
  if (nodes != expected) state.SkipWithError("node count differs from the published figure");
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["nodes/s"] = benchmark::Counter(
      static_cast<double>(nodes) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(count_perft, start_5, start, 5, 19861490)->Unit(benchmark::kMillisecond)->UseRealTime();
// A single walk visits over 547 million nodes, so the iteration count is fixed at one.
BENCHMARK_CAPTURE(count_perft, start_6, start, 6, 547581517)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(count_perft, festival_3, festival, 3, 4809015)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(count_perft, festival_4, festival, 4, 516925165)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(count_perft, max_moves_3, max_moves, 3, 53393368)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(count_perft, middle_game_3, middle_game, 3, 2552846)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(count_perft, middle_game_4, middle_game, 4, 207741677)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
