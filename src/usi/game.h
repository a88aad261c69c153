// The game as the last accepted position command set it up.
#pragma once

#include <array>
#include <cstdint>

#include "rules/legal.h"
#include "rules/position.h"

namespace usi {

struct GameSetup {
  GameSetup();  // the start position, no moves

  Position origin{};           // where the game record starts: the start position or an SFEN
  int origin_ply = 0;          // 0 when sente is to move at the origin, 1 when gote is
  int origin_move_number = 1;  // the SFEN's move number at the origin
  Position position{};         // the origin with the recorded moves played
  int ply = 0;                 // origin_ply + the number of moves played
  std::array<std::uint8_t, GAME_RECORD_SIZE> record{};  // plies origin_ply..ply-1
};

// The legal moves of the side to move, from any thread.
void legal_moves(GameSetup& game, LegalMoves& list);

}  // namespace usi
