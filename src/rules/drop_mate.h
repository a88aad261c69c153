// The pawn-drop-mate rule: a pawn may not be dropped to give immediate mate.
#pragma once

#include "rules/position.h"

// -1 when `side` dropping a pawn on the empty `square` gives mate, else 0.
// Changes up to three squares while it runs and restores them on every path.
int pawn_drop_mate(Position& position, int square, int side);

// The squares of all gote (sente) pieces that could move to `square` in one
// board move, written to `sources` (room for 10); returns how many.
int gote_capturers(int square, const Position& position, int* sources);
int sente_capturers(int square, const Position& position, int* sources);
