// Pseudo-legal move generation: every board move with each promotion choice,
// and every drop the hand allows under the two-pawn and dead-piece rules.
//
// Order of one call: rook drops into the opponent's camp, the board scan
// (sente from square 1 up, gote from 81 down), pawn drops file by file, then
// drops of KY, KE, GI, KI, KA and the remaining HI drops.
#pragma once

#include "rules/position.h"

// Fill from/to/promote (MAX_MOVES entries each) from index 0; return the count.
// Not re-entrant per side.
int gen_sente_moves(const Position& position, int* from, int* to, int* promote);
int gen_gote_moves(const Position& position, int* from, int* to, int* promote);
