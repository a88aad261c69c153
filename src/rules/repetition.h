// Fourfold repetition and perpetual check, by replaying the game record from
// start_position (at start_ply).
#pragma once

#include <cstdint>

#include "rules/position.h"

inline constexpr int PERPETUAL_CHECK = -20000;

// 1 + the number of earlier positions with the same side to move equal to
// `position` (squares and hands), which is about to be played from at `ply`.
int count_repetition(const Position& position, int ply, const std::uint8_t* game_record);

// PERPETUAL_CHECK when the checking move of ply `ply` that led to `after`
// completes a perpetual check and so may not be played; any other value lets it stand.
int perpetual_check(const std::uint8_t* game_record, const Position& after, int ply);

// Replays ply `ply` of the record onto `board` as apply_move would play it.
void replay_ply(Position& board, const std::uint8_t* game_record, int ply);
