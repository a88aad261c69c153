/*
 * Counts legal move sequences by depth-first recursion, playing each move on a copy of the
 * position and writing it into the shared game record before going deeper. perft runs the plain
 * recursion; perft_by_move splits the total by first move and goes through stoppable_count, which
 * hands over to the plain recursion for the last few plies.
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
  // Returns before the record is touched, so there is no terminator to restore.
  if (depth == 1) return static_cast<std::uint64_t>(n);
  const int side = ply & 1;
  std::uint64_t total = 0;
  for (int i = 0; i < n; ++i) {
    // A fresh copy for each move means nothing has to be undone.
    Position child;
    std::memcpy(child, position, sizeof(Position));
    apply_move(child, from[i], to[i], side, promote[i]);
    // Must come before the recursion, because legal move generation below reads the record. Each
    // sibling overwrites the same two bytes.
    record_ply(game_record, ply, from[i], to[i], promote[i]);
    total += count_sequences(child, game_record, ply + 1, depth - 1);
  }
  game_record[2 * ply] = 0;
  return total;
}

// As count_sequences, looking at `stop` before each count of PERFT_UNIT plies.
constexpr int PERFT_UNIT = 4;

std::uint64_t stoppable_count(Position& position, std::uint8_t* game_record, int ply, int depth,
                              const std::atomic<bool>& stop) {
  // Depth 0 arises when perft_by_move is asked for depth 1. From depth 6, the calls here get depth
  // 5, test `stop` between moves, and count the remaining 4 plies without a break.
  if (depth <= PERFT_UNIT) return depth == 0 ? 1 : count_sequences(position, game_record, ply, depth);
  LegalMoves list;
  list.count = gen_legal_moves(game_record, position, list.from, list.to, list.promote, ply);
  std::uint64_t total = 0;
  for (int i = 0; i < list.count && !stop.load(); ++i) {
    Position child;
    std::memcpy(child, position, sizeof(Position));
    apply_move(child, list.from[i], list.to[i], ply & 1, list.promote[i]);
    record_ply(game_record, ply, list.from[i], list.to[i], list.promote[i]);
    total += stoppable_count(child, game_record, ply + 1, depth - 1, stop);
  }
  game_record[2 * ply] = 0;
  return total;
}

}  // namespace

std::uint64_t perft(Position& position, std::uint8_t* game_record, int ply, int depth) {
  if (depth < 0 || depth > PERFT_MAX_DEPTH || ply < 0 || ply + depth > MAX_PLIES) return 0;
  if (depth == 0) return 1;
  return count_sequences(position, game_record, ply, depth);
}

std::uint64_t perft_by_move(Position& position, std::uint8_t* game_record, int ply, int depth,
                            const std::atomic<bool>& stop, LegalMoves& moves, std::uint64_t* counts) {
  // Set before the range check, so refused arguments leave an empty list.
  moves.count = 0;
  if (depth < 1 || depth > PERFT_MAX_DEPTH || ply < 0 || ply + depth > MAX_PLIES) return 0;
  moves.count = gen_legal_moves(game_record, position, moves.from, moves.to, moves.promote, ply);
  std::uint64_t total = 0;
  // Cleared up front so moves not reached after a stop read 0.
  for (int i = 0; i < moves.count; ++i) counts[i] = 0;
  for (int i = 0; i < moves.count && !stop.load(); ++i) {
    Position child;
    std::memcpy(child, position, sizeof(Position));
    apply_move(child, moves.from[i], moves.to[i], ply & 1, moves.promote[i]);
    record_ply(game_record, ply, moves.from[i], moves.to[i], moves.promote[i]);
    counts[i] = stoppable_count(child, game_record, ply + 1, depth - 1, stop);
    total += counts[i];
  }
  game_record[2 * ply] = 0;
  return total;
}
