// Seeded random playouts on the engine's search board.
#pragma once

#include <random>
#include <span>

#include "engine/board.h"

// A random pick among `moves` that leans toward captures: a quiet board move
// is drawn again up to three times, so that hands fill and drops come up.
inline engine::MoveWord random_move_preferring_captures(const engine::Board& b,
                                                        std::span<const engine::MoveWord> moves,
                                                        std::mt19937& random) {
  engine::MoveWord pick = moves[random() % moves.size()];
  for (int tries = 0; tries < 3 && !engine::move_is_drop(pick) && b.sq[engine::move_to(pick)] == 0; ++tries)
    pick = moves[random() % moves.size()];
  return pick;
}
