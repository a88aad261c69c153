// Positions for the engine tests, set up from SFEN text.
#pragma once

#include <gtest/gtest.h>

#include <string>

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
