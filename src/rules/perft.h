// perft: the number of legal move sequences of a given length, the rules' oracle.
#pragma once

#include <atomic>
#include <cstdint>

#include "rules/legal.h"
#include "rules/position.h"

// Each level of the count keeps one move list on the stack (12 KB), so the
// depth is bounded well below anything that could be counted in a lifetime.
inline constexpr int PERFT_MAX_DEPTH = 32;

// The number of sequences of `depth` legal moves from `position`, about to be
// played from at ply `ply` (start_position and start_ply set, plies start_ply..ply-1
// in `game_record`, a GAME_RECORD_SIZE buffer). The plies below are written into
// the record while counting; its terminator at byte 2 * ply is restored on return.
// Depth 0 counts 1; 0 is returned when depth is negative or above PERFT_MAX_DEPTH,
// or when the plies would not fit the record (ply + depth > MAX_PLIES).
std::uint64_t perft(Position& position, std::uint8_t* game_record, int ply, int depth);

// The same count split by the first move: `moves` gets the legal list and
// counts[i] (MAX_MOVES entries) the sequences that begin with moves entry i;
// returns their sum. `stop` is looked at between counts of a few plies each
// (four plies take a second or so in the bushiest positions); once it is
// set, the counts are incomplete. Depth 1..PERFT_MAX_DEPTH within the
// record, or 0 with an empty list.
std::uint64_t perft_by_move(Position& position, std::uint8_t* game_record, int ply, int depth,
                            const std::atomic<bool>& stop, LegalMoves& moves, std::uint64_t* counts);
