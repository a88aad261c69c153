// Positions for the engine tests, set up from SFEN text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "rules/notation.h"

struct SfenPosition {
  Position position{};
  int side = 0;
};

// The position an SFEN describes; a malformed SFEN fails the calling test.
inline SfenPosition from_sfen(const std::string& sfen) {
  SfenPosition s;
  int move_number = 1;
  EXPECT_EQ(parse_sfen(sfen, s.position, s.side, move_number), PARSE_OK) << sfen;
  return s;
}

// A game from the SFEN position with no move played (gote to move: the record starts at ply 1).
inline engine::Game game_from(const std::string& sfen) {
  engine::Game g;
  int side = 0, move_number = 1;
  EXPECT_EQ(parse_sfen(sfen, g.start, side, move_number), PARSE_OK) << sfen;
  g.start_ply = side;
  return g;
}
