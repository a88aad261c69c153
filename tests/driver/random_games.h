// Games generated with the rules library for the console tests: seeded
// random play, so every run sees the same games.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "rules/attack.h"
#include "rules/legal.h"
#include "rules/position.h"
#include "rules/repetition.h"

struct Move {
  int from = 0;
  int to = 0;
  int promote = 0;
};

// A game in progress: position, record and the legal list of the side to move.
struct RulesGame {
  Position position;
  std::uint8_t record[GAME_RECORD_SIZE] = {};
  std::vector<Move> moves;
  int from[MAX_MOVES];
  int to[MAX_MOVES];
  int promote[MAX_MOVES];

  RulesGame() {
    std::memcpy(start_position, initial_position, sizeof(Position));
    start_ply = 0;
    std::memcpy(position, initial_position, sizeof position);
  }
  int ply() const { return static_cast<int>(moves.size()); }
  int legal() { return gen_legal_moves(record, position, from, to, promote, ply()); }
  // Whether `move` is one of the legal moves of the side to move.
  bool allows(const Move& move) {
    const int n = legal();
    for (int i = 0; i < n; ++i)
      if (from[i] == move.from && to[i] == move.to && promote[i] == move.promote) return true;
    return false;
  }
  void play(const Move& move) {
    apply_move(position, move.from, move.to, ply() & 1, move.promote);
    record_ply(record, ply(), move.from, move.to, move.promote);
    moves.push_back(move);
  }
  // The game's state after `move`, without playing it here.
  RulesGame after(const Move& move) const {
    RulesGame next(*this);
    next.play(move);
    return next;
  }
  // Whether the side to move now would see a fourth occurrence or have no move.
  bool would_end() { return count_repetition(position, ply(), record) >= 4 || legal() == 0; }
};

// A game of seeded random moves in which `winner` mates as soon as it can with
// one move; nothing else ends it (no fourfold repetition, no mate of `winner`).
// Empty when no mate came within `max_plies`.
inline std::vector<Move> random_game_ending_in_mate(int winner, unsigned seed, int max_plies) {
  std::mt19937 random(seed);
  RulesGame game;
  while (game.ply() < max_plies) {
    const int n = game.legal();
    const int side = game.ply() & 1;
    std::vector<Move> candidates;
    for (int i = 0; i < n; ++i) candidates.push_back({game.from[i], game.to[i], game.promote[i]});
    if (side == winner) {
      for (const Move& move : candidates) {
        RulesGame next = game.after(move);
        const int king = next.position[winner == SENTE ? GOTE_KING : SENTE_KING];
        const bool check =
            winner == SENTE ? attacked_by_sente(next.position, king) : attacked_by_gote(next.position, king);
        if (check && count_repetition(next.position, next.ply(), next.record) < 4 && next.legal() == 0) {
          game.play(move);
          return game.moves;
        }
      }
    }
    std::shuffle(candidates.begin(), candidates.end(), random);
    bool played = false;
    for (const Move& move : candidates) {
      RulesGame next = game.after(move);
      if (!next.would_end()) {
        game.play(move);
        played = true;
        break;
      }
    }
    if (!played) return {};
  }
  return {};
}

inline std::vector<Move> mate_game(int winner) {
  for (unsigned seed = 1; seed < 200; ++seed) {
    std::vector<Move> moves = random_game_ending_in_mate(winner, seed, 400);
    if (!moves.empty()) return moves;
  }
  return {};
}

// MAX_PLIES plies of seeded random moves, none of which ends the game.
inline std::vector<Move> game_of_max_plies() {
  std::mt19937 random(2009);
  RulesGame game;
  while (game.ply() < MAX_PLIES) {
    const int n = game.legal();
    bool played = false;
    for (int tries = 0; tries < 4 * n && !played; ++tries) {
      const int i = static_cast<int>(random() % static_cast<unsigned>(n));
      const Move move{game.from[i], game.to[i], game.promote[i]};
      RulesGame next = game.after(move);
      if (next.ply() == MAX_PLIES || !next.would_end()) {
        game.play(move);
        played = true;
      }
    }
    if (!played) return {};
  }
  return game.moves;
}
