// The engine's games checked against the rules: moves from USI text, and the
// legal moves at the end of a game.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "rules/notation.h"
#include "support/rules_game.h"

namespace engine {

inline Move usi(const std::string& text) {
  Move m;
  EXPECT_EQ(parse_usi_move(text, m.from, m.to, m.promote), PARSE_OK) << text;
  return m;
}

// The rules' legal list at the end of the game.
inline std::vector<Move> legal_moves(const Game& g) {
  RulesGame game(g.start, g.start_ply);
  for (const Move& m : g.moves) game.play(m);
  return game.legal_moves<Move>();
}

inline bool contains(const std::vector<Move>& moves, const Move& m) {
  for (const Move& x : moves)
    if (x == m) return true;
  return false;
}

}  // namespace engine
