// The text board: nine ranks, file numbers above, rank numerals at the right,
// and the two hands as narrow columns at the sides (sente's at the right
// reading down, gote's at the left reading up).
//
// The file numbers, rank numerals and hand markers are Shift_JIS pairs; the
// console layer decides how they reach the screen.
#pragma once

#include <array>
#include <string>

#include "rules/position.h"

namespace driver {

// A hand column: the marker, then two-byte entries, then blanks. Only bytes
// 0..37 are shown, one two-byte entry on each of the 19 lines.
using HandColumn = std::array<char, 40>;

// Builds the column of `side` (0 sente, 1 gote). Up to 17 pieces every piece
// is named; from 18 on each kind is named once followed by a count (kinds
// with one or two pieces are still named once or twice).
HandColumn hand_column(const Position& position, int side);

// The 21 lines of the board, in Shift_JIS, starting with a blank line.
std::string format_position(const Position& position);

}  // namespace driver
