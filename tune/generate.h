// Training data of our own: the engine plays itself from random balanced
// openings at a small fixed search, and the positions that teach are kept
// with the search's score, its move and the game's result (tune-gen runs it
// on several threads; training_data.h is the file).
#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/board.h"
#include "engine/engine.h"
#include "tune/training_data.h"

namespace tune {

// $TAVIKORUN_DATA, else $XDG_CACHE_HOME/tavikorun/data, else ~/.cache/tavikorun/data.
std::string data_folder();

struct Filter {
  int quiet_margin = 60;   // largest |capture search - static evaluation| kept, centipawns
  int score_limit = 3000;  // larger search scores teach little but "won"
};

enum class Rejection { none, in_check, mate_score, large_score, capture_move, not_quiet };

// Why a searched position (side to move's score, mate_plies as the search
// gives them, its best move) is not kept; Rejection::none when it is.
Rejection rejection(engine::Board& b, int score, int mate_plies, engine::MoveWord best, const Filter& filter);

struct GenerationSettings {
  std::int64_t nodes = 5000;  // a search per move; depth instead when nodes is 0 (and depth is not)
  int depth = 0;
  int random_plies_min = 4;   // an opening is this many to ...
  int random_plies_max = 12;  // ... this many random legal plies,
  int opening_window = 300;   // kept when the first search scores it within this
  int max_plies = 320;        // a draw beyond
  Filter filter;
};

// Plays one game from a fresh random balanced opening and appends its kept
// positions, each with the game's result, to `out`. False, with nothing
// appended, when `control.stop` was raised before the game ended; raised
// during a search, it ends that search too.
bool play_game(engine::Engine& engine, const GenerationSettings& settings, std::mt19937_64& rng,
               engine::Control& control, std::vector<TrainingPosition>& out);

// A game played elsewhere (a match against a peer), to be searched again
// position by position.
struct GivenGame {
  Position start{};
  int side = SENTE;  // to move at the start
  std::vector<engine::Move> moves;
  int winner = -1;     // SENTE, GOTE, or -1: a draw
  int skip_plies = 0;  // the opening's plies, not searched
};

// One game of a text line: "WINNER SKIP SFEN moves M1 M2 ...", WINNER being
// sente, gote or draw, SKIP the plies not to search, SFEN the start's four
// fields and the moves USI's; every move must be legal. False, with the
// reason in `error`, when the line is not such a game.
bool parse_given_game(std::string_view line, GivenGame& out, std::string& error);

// Searches each position of `game` from its SKIP-th ply on and appends the
// ones the filter keeps, each with the game's result. False, with nothing
// appended, when `control.stop` was raised first.
bool score_given_game(engine::Engine& engine, const GenerationSettings& settings, const GivenGame& game,
                      engine::Control& control, std::vector<TrainingPosition>& out);

}  // namespace tune
