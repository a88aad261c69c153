/*
 * Puts a new game's origin and position on the same board, and hands both with the record to
 * game_legal_moves.
 */
#include "usi/game.h"

#include <cstring>

namespace usi {

GameSetup::GameSetup() {
  std::memcpy(origin, initial_position, sizeof(Position));
  std::memcpy(position, initial_position, sizeof(Position));
}

void legal_moves(GameSetup& game, LegalMoves& list) {
  game_legal_moves(game.origin, game.origin_ply, game.record.data(), game.position, game.ply, list);
}

}  // namespace usi
