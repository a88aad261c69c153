// Attack detection: which piece of a side could move to a square in one board move.
#pragma once

#include <cstdint>

#include "rules/position.h"

// Reach by piece magnitude in one class of direction, seen from the piece's
// own side: 0 none, 1 one step, REACH_SLIDE (0x81, sign bit set) any distance.
inline constexpr std::int8_t REACH_SLIDE = static_cast<std::int8_t>(0x81);
extern const std::int8_t reach_forward[16];
extern const std::int8_t reach_diag_forward[16];
extern const std::int8_t reach_side_back[16];  // sideways, and straight back
extern const std::int8_t reach_diag_back[16];

// The square of a gote piece that attacks `square` (1..81), or 0 when none does.
// When several do, the fixed order of examination decides which is named.
// Square 0 (a missing king) is never attacked.
int attacked_by_gote(const Position& position, int square);
// The same for sente pieces.
int attacked_by_sente(const Position& position, int square);
