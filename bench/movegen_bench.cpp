// Pseudo-legal generator speed: list entries written per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "rules/movegen.h"

namespace {

// Times the two pseudo-legal generators on the initial position and on one middle game. The middle
// game is written straight into the Position array from lists of pieces and hand counts, without
// going through SFEN. Each benchmark hands its position and side to run, which picks that side's
// generator and adds up the entry counts it returns.
struct Piece {
  int square;
  int code;
};

void build(Position& position, std::initializer_list<Piece> pieces, std::initializer_list<int> sente_hand,
           std::initializer_list<int> gote_hand) {
  // Clearing first leaves unlisted squares empty and a king's slot at 0 when that king is not
  // listed.
  std::fill(position, position + 100, std::int8_t{0});
  for (const Piece& p : pieces) {
    position[p.square] = static_cast<std::int8_t>(p.code);
    if (p.code == OU) position[SENTE_KING] = static_cast<std::int8_t>(p.square);
    if (p.code == -OU) position[GOTE_KING] = static_cast<std::int8_t>(p.square);
  }
  int kind = 1;
  // Counts go in from slot 1, in piece code order: {0, 0, 0, 0, 1, 0, 1} fills slots 5 and 7, one
  // gold and one rook.
  for (int n : sente_hand) position[SENTE_HAND + kind++] = static_cast<std::int8_t>(n);
  kind = 1;
  for (int n : gote_hand) position[GOTE_HAND + kind++] = static_cast<std::int8_t>(n);
}

// l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL, sente holding R G, gote g s n 5p.
void build_middle_game(Position& position) {
  build(position,
        {{9, -KY}, {2, -KE}, {1, -KY}, {13, TO}, {11, -KI}, {10, -OU}, {25, -KE}, {24, -FU}, {22, GI},
         {36, -FU}, {34, -FU}, {29, FU}, {28, -FU}, {42, FU}, {39, GI}, {38, -FU}, {53, FU}, {52, FU},
         {51, -KA}, {48, FU}, {46, FU}, {63, FU}, {57, KI}, {56, GI}, {72, HI}, {81, KY}, {80, KE},
         {75, -KA}, {74, OU}, {73, KY}},
        {0, 0, 0, 0, 1, 0, 1}, {5, 0, 1, 1, 1, 0, 0});
}

void run(benchmark::State& state, const Position& position, int side) {
  static int from[MAX_MOVES], to[MAX_MOVES], promote[MAX_MOVES];
  std::int64_t entries = 0;
  for (auto _ : state) {
    const int n = side == SENTE ? gen_sente_moves(position, from, to, promote)
                                : gen_gote_moves(position, from, to, promote);
    benchmark::DoNotOptimize(n);
    // Makes the generator's writes to the static arrays count as used, so they stay part of the
    // measured work.
    benchmark::ClobberMemory();
    entries += n;
  }
  state.counters["entries"] = benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsRate);
  // The floor of 1 avoids dividing by zero if no iteration ran.
  const auto calls = std::max<std::int64_t>(1, static_cast<std::int64_t>(state.iterations()));
  state.counters["per_call"] = static_cast<double>(entries) / static_cast<double>(calls);
}

void BM_StartSente(benchmark::State& state) { run(state, initial_position, SENTE); }
void BM_StartGote(benchmark::State& state) { run(state, initial_position, GOTE); }

void BM_MiddleGameSente(benchmark::State& state) {
  Position position;
  build_middle_game(position);
  run(state, position, SENTE);
}
void BM_MiddleGameGote(benchmark::State& state) {
  Position position;
  build_middle_game(position);
  run(state, position, GOTE);
}

}  // namespace

BENCHMARK(BM_StartSente);
BENCHMARK(BM_StartGote);
BENCHMARK(BM_MiddleGameSente);
BENCHMARK(BM_MiddleGameGote);
