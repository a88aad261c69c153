// A benchmark's position from its SFEN; a bad SFEN skips the benchmark with an error.
#pragma once

#include <benchmark/benchmark.h>

#include "rules/notation.h"

inline bool load_position(benchmark::State& state, const char* sfen, Position& position, int& side) {
  int move_number = 0;
  if (parse_sfen(sfen, position, side, move_number) == PARSE_OK) return true;
  state.SkipWithError("bad SFEN");
  return false;
}
