/*
 * Runs one game as a loop over plies, even ones for sente and odd ones for gote. Each turn prints
 * the board, tests for repetition, generates the legal moves, takes a move from the human or the
 * engine, and applies it. Both players' moves are copied out of the legal list, so nothing else
 * reaches the board. The position and the game record advance together at the end of a turn, and
 * the next turn's tests read both.
 */
#include "driver/game.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "driver/display.h"
#include "driver/move_entry.h"
#include "rules/legal.h"
#include "rules/position.h"
#include "rules/repetition.h"

namespace driver {
namespace {

struct Move {
  int from = 0;
  int to = 0;
  int promote = 0;
};

// Range check on the raw integers of an engine's answer: the source is a square from 1 to 81 or
// DROP_BASE plus a kind up to HI. It binds drops too, so a drop with promote 1 passes but one with
// promote 2 does not.
bool in_move_encoding(const Move& move) {
  const bool board_source = move.from >= 1 && move.from <= 81;
  const bool drop_source = move.from > DROP_BASE && move.from <= DROP_BASE + HI;
  return (board_source || drop_source) && move.to >= 1 && move.to <= 81 &&
         (move.promote == 0 || move.promote == 1);
}

// The legal entry that the engine's move names, or -1. A drop matches
// whatever promote int came with it: drops never promote.
int find_legal(const Move& move, const LegalMoves& legal) {
  const bool drop = move.from > DROP_BASE;
  for (int i = 0; i < legal.count; ++i)
    if (legal.from[i] == move.from && legal.to[i] == move.to && (drop || legal.promote[i] == move.promote))
      return i;
  return -1;
}

// Whether the side to move, without a legal move, would have one but for the
// perpetual-check rule: its moves generated as if the game had begun here.
bool only_perpetual_checks_left(Position& position, const std::uint8_t* game_record, int ply) {
  // The start position and ply are globals shared with the rest of the program, so both are put
  // back after the one generation. A return added in between would leave the game with a false
  // start.
  Position saved_start;
  std::memcpy(saved_start, start_position, sizeof saved_start);
  const int saved_ply = start_ply;
  std::memcpy(start_position, position, sizeof(Position));
  start_ply = ply;
  LegalMoves legal;
  legal.count = gen_legal_moves(game_record, position, legal.from, legal.to, legal.promote, ply);
  std::memcpy(start_position, saved_start, sizeof saved_start);
  start_ply = saved_ply;
  return legal.count > 0;
}

}  // namespace

int human_side_from_arguments(int argc, const char* const* argv) {
  int side = SENTE;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "+S") == 0)
      side = SENTE;
    else if (std::strcmp(argv[i], "+G") == 0)
      side = GOTE;
  }
  return side;
}

GameEnd play_game(Console& console, int human_side, EngineTurn engine_turn, GameRecord* record) {
  Position position;
  std::memcpy(position, start_position, sizeof position);
  std::array<std::uint8_t, GAME_RECORD_SIZE> game_record{};
  LegalMoves legal;
  // Lives as long as the game: the engine gets its address each turn and finds there what it left
  // the turn before.
  int engine_state = 0;
  auto end = [&](GameEnd game_end, RecordEnd record_end, int ply) {
    if (record != nullptr) record->ended(record_end, ply);
    return game_end;
  };

  for (int ply = 0; ply < MAX_PLIES; ++ply) {
    const int side = ply & 1;
    console.write(format_position(position));
    // Tested before the legal moves, so a fourth occurrence ends the game as sennichite whatever
    // moves are left.
    if (count_repetition(position, ply, game_record.data()) >= 4) {
      console.write("sennichite\n");
      return end(GameEnd::sennichite, RecordEnd::sennichite, ply);
    }
    legal.count = gen_legal_moves(game_record.data(), position, legal.from, legal.to, legal.promote, ply);
    if (legal.count == 0) {
      // The side to move loses when it has no legal move, whether or not it is in check.
      console.write(side == GOTE ? "Sente win.\n" : "Gote win.\n");
      // Worked out for the record alone; the verdict and the returned GameEnd are the same either
      // way.
      const bool perpetual =
          record != nullptr && only_perpetual_checks_left(position, game_record.data(), ply);
      return end(side == GOTE ? GameEnd::sente_wins : GameEnd::gote_wins,
                 perpetual ? RecordEnd::perpetual_check : RecordEnd::checkmate, ply);
    }

    Move move;
    if (side == human_side) {
      if (read_move(console, legal.from, legal.to, legal.promote, legal.count) == 0)
        return end(GameEnd::human_resigned,
                   console.input_ended() ? RecordEnd::input_ended : RecordEnd::human_resigned, ply);
      // The move that was entered is taken from the first entry of the list, where read_move
      // leaves it.
      move = {legal.from[0], legal.to[0], legal.promote[0]};
    } else {
      console.flush();
      // The engine reads its own copy, so nothing it does can change the record.
      std::array<std::uint8_t, GAME_RECORD_SIZE> handed = game_record;
      const int result = engine_turn(ply, handed.data(), &engine_state, &move.from, &move.to, &move.promote);
      // The move is looked at only when the result is positive. An engine that reports success but
      // sets nothing leaves zeros, which fail the range check.
      const int index = result > 0 && in_move_encoding(move) ? find_legal(move, legal) : -1;
      if (index < 0) {
        console.write("GIVE UP\n");
        return end(GameEnd::engine_gave_up,
                   result == 0 ? RecordEnd::engine_resigned : RecordEnd::engine_bad_answer, ply);
      }
      move = {legal.from[index], legal.to[index], legal.promote[index]};
    }
    // Must come before apply_move, as the record is given the position in which the move was made.
    if (record != nullptr) record->played(position, ply, move.from, move.to, move.promote);
    apply_move(position, move.from, move.to, side, move.promote);
    record_ply(game_record.data(), ply, move.from, move.to, move.promote);
  }
  // The position after the last ply is not examined, so a mate given by that move still counts as
  // the ply limit.
  return end(GameEnd::ply_limit, RecordEnd::ply_limit, MAX_PLIES);
}

}  // namespace driver
