// Whole games generated with the rules library for the console and engine
// library tests: seeded random play, so every run sees the same games.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "rules/attack.h"
#include "support/rules_game.h"

// A game of seeded random moves in which `winner` mates as soon as it can with
// one move; nothing else ends it (no fourfold repetition, no mate of `winner`).
// Empty when no mate came within `max_plies`.
inline std::vector<Move> random_game_ending_in_mate(int winner, unsigned seed, int max_plies) {
  std::mt19937 random(seed);
  RulesGame game;
  while (game.ply() < max_plies) {
    const int side = game.ply() & 1;
    std::vector<Move> candidates = game.legal_moves();
    if (side == winner) {
      for (const Move& move : candidates) {
        RulesGame next = game.after(move);
        const int king = next.position[winner == SENTE ? GOTE_KING : SENTE_KING];
        const bool check =
            winner == SENTE ? attacked_by_sente(next.position, king) : attacked_by_gote(next.position, king);
        if (check && next.occurrences() < 4 && next.legal_moves().empty()) {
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
    const std::vector<Move> legal = game.legal_moves();
    const int n = static_cast<int>(legal.size());
    bool played = false;
    for (int tries = 0; tries < 4 * n && !played; ++tries) {
      const Move move = legal[random() % static_cast<unsigned>(n)];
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
