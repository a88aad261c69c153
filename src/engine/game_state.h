// Where engine::Game meets the search board: the game handed to the engine,
// replayed onto the rules' position (for the root's legal list) and onto the
// board (for repetition keys), and moves converted between the two numberings.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/board.h"
#include "engine/types.h"

namespace engine {

struct GameState {
  Position start{};  // the replay origin of the repetition rules
  int start_ply = 0;
  Position position{};
  std::vector<std::uint8_t> record;
  int ply = 0;
  Board board{};
  // One entry per position of the game, the current one last.
  std::vector<std::uint64_t> keys;
  std::vector<std::uint8_t> checked;  // the side to move there was in check
};

// A move word as the rules number the move, and back (NO_MOVE for squares
// off the board; a board move is not checked against the piece on it).
Move to_engine_move(MoveWord m);
MoveWord from_engine_move(const Board& b, const Move& m);

// Replays `game`; a move that does not fit the position ends the replay there.
void replay_game(const Game& game, GameState& state);

// The rules' legal moves at the end of the game, as move words; returns the count.
int root_moves(GameState& state, MoveWord* out);

}  // namespace engine
