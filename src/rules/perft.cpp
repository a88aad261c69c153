/*
 * Counts sequences depth first: each level plays its legal moves on copies of the position but
 * writes them into one shared game record, which move generation receives at the next level.
 */
#include "rules/perft.h"

#include <cstring>

#include "rules/legal.h"

namespace {

// depth >= 1; the last ply is counted from the length of its legal list.
std::uint64_t count_sequences(Position& position, std::uint8_t* game_record, int ply, int depth) {
  int from[MAX_MOVES];
  int to[MAX_MOVES];
  int promote[MAX_MOVES];
  const int n = gen_legal_moves(game_record, position, from, to, promote, ply);
  if (depth == 1) return static_cast<std::uint64_t>(n);
  const int side = ply & 1;
  std::uint64_t total = 0;
  for (int i = 0; i < n; ++i) {
    Position child;
    // A copy, as apply_move keeps nothing from which a capture could be undone.
    std::memcpy(child, position, sizeof(Position));
    apply_move(child, from[i], to[i], side, promote[i]);
    record_ply(game_record, ply, from[i], to[i], promote[i]);
    total += count_sequences(child, game_record, ply + 1, depth - 1);
  }
  // The loop leaves its last destination here; 0 ends the record at this ply again.
  game_record[2 * ply] = 0;
  return total;
}

}  // namespace

std::uint64_t perft(Position& position, std::uint8_t* game_record, int ply, int depth) {
  if (depth < 0 || depth > PERFT_MAX_DEPTH || ply < 0 || ply + depth > MAX_PLIES) return 0;
  if (depth == 0) return 1;
  return count_sequences(position, game_record, ply, depth);
}
