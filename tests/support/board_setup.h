// Positions set up square by square for the tests, squares named by file and
// rank, and the reflection that turns a case written for sente into gote's.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "rules/position.h"

// The square on `file` and `rank`, both 1..9.
constexpr int sq(int file, int rank) { return file + 9 * (rank - 1); }

// The source square the rules give a drop of `kind`.
constexpr int drop(int kind) { return DROP_BASE + kind; }

// Reflects a square across the middle rank: rank r becomes rank 10 - r on the
// same file. 0, the "no square" of an attack test, stays 0.
constexpr int mirror(int square) {
  return square == 0 ? 0 : sq(column_of[square] + 1, 10 - ((square - 1) / 9 + 1));
}

struct Placement {
  int square;
  int code;
};

// The same pieces reflected across the middle rank with the colours exchanged:
// a case written for one side, played by the other.
inline std::vector<Placement> mirrored(const std::vector<Placement>& pieces) {
  std::vector<Placement> result;
  for (const Placement& p : pieces) result.push_back({mirror(p.square), -p.code});
  return result;
}

// `pieces` and one more, for a case that differs from another by a piece.
inline std::vector<Placement> with(std::vector<Placement> pieces, Placement extra) {
  pieces.push_back(extra);
  return pieces;
}

// An empty board with empty hands, then the given pieces; king bytes follow the kings.
template <typename Placements>
inline void set_up_from(Position& position, const Placements& pieces) {
  std::fill(position, position + 100, std::int8_t{0});
  for (const Placement& placement : pieces) {
    position[placement.square] = static_cast<std::int8_t>(placement.code);
    if (placement.code == OU) position[SENTE_KING] = static_cast<std::int8_t>(placement.square);
    if (placement.code == -OU) position[GOTE_KING] = static_cast<std::int8_t>(placement.square);
  }
}

inline void set_up(Position& position, std::initializer_list<Placement> pieces) {
  set_up_from(position, pieces);
}
inline void set_up(Position& position, const std::vector<Placement>& pieces) {
  set_up_from(position, pieces);
}

// Sets the hand of a side to the counts of kinds 1..7 (FU, KY, KE, GI, KI, KA,
// HI) in that order; kinds past the last count given are left as they were.
template <typename Counts>
inline void set_hand_from(Position& position, int side, const Counts& counts) {
  int kind = FU;
  const int base = side == SENTE ? SENTE_HAND : GOTE_HAND;
  for (int count : counts) position[base + kind++] = static_cast<std::int8_t>(count);
}

inline void set_hand(Position& position, int side, std::initializer_list<int> counts) {
  set_hand_from(position, side, counts);
}
inline void set_hand(Position& position, int side, const std::array<int, 7>& counts) {
  set_hand_from(position, side, counts);
}
