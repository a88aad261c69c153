// Games played with the rules library, the referee every other part of the
// program is checked against: the position, the record and the legal moves of
// the side to move, from the start position or from a set-up one.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "rules/legal.h"
#include "rules/position.h"
#include "rules/repetition.h"

struct Move {
  int from = 0;
  int to = 0;
  int promote = 0;
  friend bool operator==(const Move&, const Move&) = default;
};

// The rules replay a game record from a global origin; every helper here sets
// it to its own game's before asking, whatever another game left there. The
// legal lists go through the rules' lock, taking turns with engines searching.
inline void set_replay_origin(const Position& origin, int origin_ply) {
  std::memcpy(start_position, origin, sizeof(Position));
  start_ply = origin_ply;
}

// The rules' legal moves at `ply` of the game in `record`, which started at
// `origin` with `origin_ply` plies before it and now stands at `position`.
// M is any move type built from {from, to, promote}.
template <typename M = Move>
std::vector<M> rules_legal_moves(const Position& origin, int origin_ply, const std::uint8_t* record,
                                 const Position& position, int ply) {
  Position copy;
  std::memcpy(copy, position, sizeof copy);
  LegalMoves list;
  game_legal_moves(origin, origin_ply, record, copy, ply, list);
  std::vector<M> moves;
  for (int i = 0; i < list.count; ++i) moves.push_back(M{list.from[i], list.to[i], list.promote[i]});
  return moves;
}

// A game in progress. Moves are of any type with from, to and promote members,
// so the engine's own Move plays here too.
struct RulesGame {
  Position origin;
  int origin_ply = 0;  // plies before the origin: its side to move is origin_ply & 1
  Position position;
  std::uint8_t record[GAME_RECORD_SIZE] = {};
  std::vector<Move> moves;  // played since the origin

  RulesGame() : RulesGame(initial_position, 0) {}
  RulesGame(const Position& start, int start_ply) : origin_ply(start_ply) {
    std::memcpy(origin, start, sizeof origin);
    std::memcpy(position, start, sizeof position);
  }

  int ply() const { return origin_ply + static_cast<int>(moves.size()); }

  template <typename M = Move>
  std::vector<M> legal_moves() const {
    return rules_legal_moves<M>(origin, origin_ply, record, position, ply());
  }

  // Whether `move` is one of the legal moves of the side to move.
  template <typename M = Move>
  bool allows(const M& move) const {
    for (const Move& legal : legal_moves())
      if (legal.from == move.from && legal.to == move.to && legal.promote == move.promote) return true;
    return false;
  }

  template <typename M = Move>
  void play(const M& move) {
    apply_move(position, move.from, move.to, ply() & 1, move.promote);
    record_ply(record, ply(), move.from, move.to, move.promote);
    moves.push_back(Move{move.from, move.to, move.promote});
  }

  // The game's state after `move`, without playing it here.
  RulesGame after(const Move& move) const {
    RulesGame next(*this);
    next.play(move);
    return next;
  }

  // How often the position now has stood, this time included.
  int occurrences() const {
    set_replay_origin(origin, origin_ply);
    return count_repetition(position, ply(), record);
  }

  // Whether the side to move now would see a fourth occurrence or have no move.
  bool would_end() const { return occurrences() >= 4 || legal_moves().empty(); }
};
