// The legal move list of the side to move.
#pragma once

#include <cstdint>

#include "rules/position.h"

// A legal move list: entry i is from[i] -> to[i], promoting when promote[i] is 1.
struct LegalMoves {
  int from[MAX_MOVES];
  int to[MAX_MOVES];
  int promote[MAX_MOVES];
  int count = 0;
};

// Fills from/to/promote with the legal moves of side ply & 1, in generator
// order, and returns their count. `position` is unchanged on return. Removes
// pawn-drop mates, moves that leave the mover's king attacked, and checks that
// complete a perpetual check; a capture of the opponent's king is always kept.
// Replays the record from start_position, and the generators keep state of
// their own: one caller at a time (see with_replay_origin).
int gen_legal_moves(const std::uint8_t* game_record, Position& position, int* from, int* to,
                    int* promote, int ply);

// The door for callers on several threads: sets start_position and start_ply
// to `origin` and `origin_ply` and runs task(context) holding one lock for
// the whole process, so that the replay origin and the generators serve one
// game at a time. `task` must not call back in.
void with_replay_origin(const Position& origin, int origin_ply, void (*task)(void* context), void* context);

// gen_legal_moves through that door: the legal moves at `ply` of the game
// that starts at `origin` (origin_ply plies before it) and stands at `position`.
void game_legal_moves(const Position& origin, int origin_ply, const std::uint8_t* game_record, Position& position,
                      int ply, LegalMoves& list);
