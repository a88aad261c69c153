// One game between the human at the console and the thinking engine.
#pragma once

#include "driver/console.h"
#include "driver/record.h"

namespace driver {

// The side the human plays: 0 sente unless an argument is exactly "+G"; the
// last "+S" or "+G" decides and any other argument is ignored. argv[0] is the
// program's name and is skipped.
int human_side_from_arguments(int argc, const char* const* argv);

// The engine's turn, with the signature of sikou() in sikou/sikou.h.
using EngineTurn = int (*)(int ply, const unsigned char* game_record, int* engine_state, int* from, int* to,
                           int* promote);

enum class GameEnd {
  sennichite,      // the position stood for the fourth time
  sente_wins,      // gote to move had no legal move
  gote_wins,       // sente to move had no legal move
  engine_gave_up,  // the engine resigned, or answered something that is no legal move
  human_resigned,  // the resign word, or the end of input
  ply_limit,       // MAX_PLIES plies were played
};

// Plays from start_position at ply 0 until the game ends; prints the board
// every turn and the verdict, if the ending has one. With a `record`, each
// move and the end go into it as well.
GameEnd play_game(Console& console, int human_side, EngineTurn engine_turn, GameRecord* record = nullptr);

}  // namespace driver
