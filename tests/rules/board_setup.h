// Small helpers for tests that set up positions square by square.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "rules/position.h"

struct Placement {
  int square;
  int code;
};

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

inline void set_up(Position& position, std::initializer_list<Placement> pieces) { set_up_from(position, pieces); }
inline void set_up(Position& position, const std::vector<Placement>& pieces) { set_up_from(position, pieces); }

// Sets the hand of a side to the counts of kinds 1..7 (FU, KY, KE, GI, KI, KA, HI).
inline void set_hand(Position& position, int side, std::initializer_list<int> counts) {
  int kind = 1;
  const int base = side == SENTE ? SENTE_HAND : GOTE_HAND;
  for (int count : counts) position[base + kind++] = static_cast<std::int8_t>(count);
}
