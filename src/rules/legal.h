// The legal move list of the side to move.
#pragma once

#include <cstdint>

#include "rules/position.h"

// Fills from/to/promote with the legal moves of side ply & 1, in generator
// order, and returns their count. `position` is unchanged on return. Removes
// pawn-drop mates, moves that leave the mover's king attacked, and checks that
// complete a perpetual check; a capture of the opponent's king is always kept.
int gen_legal_moves(const std::uint8_t* game_record, Position& position, int* from, int* to,
                    int* promote, int ply);
