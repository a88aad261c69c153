// Shared pieces of the fuzz targets: a reader over the fuzzer's bytes, and
// games played from the initial position with the rules' legal lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "rules/legal.h"
#include "rules/position.h"

namespace fuzz {

// Stops the run with a message; libFuzzer saves the input as a crash.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// Takes bytes from the front of the input; past the end every value is 0.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;

  bool empty() const { return size == 0; }
  std::uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::int32_t int32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return static_cast<std::int32_t>(v);
  }
  std::string_view rest() const { return {reinterpret_cast<const char*>(data), size}; }
};


// A game from the initial position, kept as the driver keeps it.
struct Game {
  Position position{};
  std::uint8_t record[GAME_RECORD_SIZE] = {};
  int ply = 0;
  LegalMoves legal;

  Game() {
    std::memcpy(start_position, initial_position, sizeof(Position));
    start_ply = 0;
    std::memcpy(position, initial_position, sizeof position);
    generate();
  }
  void generate() { legal.count = gen_legal_moves(record, position, legal.from, legal.to, legal.promote, ply); }
  // Plays entry i of the legal list and lists the next side's moves.
  void play(int i) {
    apply_move(position, legal.from[i], legal.to[i], ply & 1, legal.promote[i]);
    record_ply(record, ply, legal.from[i], legal.to[i], legal.promote[i]);
    ++ply;
    generate();
  }
  // Plays up to `plies` moves, each chosen by one byte; stops where the game has no move.
  void play_bytes(Bytes& bytes, int plies) {
    for (int k = 0; k < plies && legal.count > 0 && ply < MAX_PLIES; ++k) play(bytes.byte() % legal.count);
  }
};

inline bool in_move_encoding(int from, int to, int promote) {
  const bool board = from >= 1 && from <= 81;
  const bool drop = from > DROP_BASE && from <= DROP_BASE + HI;
  return (board || (drop && promote == 0)) && to >= 1 && to <= 81 && (promote == 0 || promote == 1);
}

// Every entry of a generated list is a Move in the encoding.
inline void check_list(const LegalMoves& list) {
  check(list.count >= 0 && list.count <= MAX_MOVES, "move count within MAX_MOVES");
  for (int i = 0; i < list.count; ++i)
    check(in_move_encoding(list.from[i], list.to[i], list.promote[i]), "generated move in the Move encoding");
}

}  // namespace fuzz
