/*
 * Sets up the opening position and the shared origin for replays, plays one move on a position,
 * and packs moves into two record bytes and back. Playing and recording are separate steps that
 * take the same move. Plies must be recorded in rising order, because each write puts its
 * terminator on the next ply's first byte.
 */
#include "rules/position.h"

// clang-format off
const Position initial_position = {
  0,
  -KY, -KE, -GI, -KI, -OU, -KI, -GI, -KE, -KY,
    0, -KA,   0,   0,   0,   0,   0, -HI,   0,
  -FU, -FU, -FU, -FU, -FU, -FU, -FU, -FU, -FU,
    0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,
   FU,  FU,  FU,  FU,  FU,  FU,  FU,  FU,  FU,
    0,  HI,   0,   0,   0,   0,   0,  KA,   0,
   KY,  KE,  GI,  KI,  OU,  KI,  GI,  KE,  KY,
  0, 0, 0, 0, 0, 0, 0, 0,   // 82..89: sente's hand
  0, 0, 0, 0, 0, 0, 0, 0,   // 90..97: gote's hand
  77, 5,
};
// clang-format on

Position start_position = {};
int start_ply = 0;

void apply_move(Position& position, int from, int to, int side, int promote) {
  if (from > DROP_BASE) {
    const int kind = from - DROP_BASE;
    if (side == SENTE) {
      --position[SENTE_HAND + kind];
      position[to] = static_cast<std::int8_t>(kind);
    } else {
      --position[GOTE_HAND + kind];
      position[to] = static_cast<std::int8_t>(-kind);
    }
    return;
  }
  const int captured = position[to];
  if (captured > 0) ++position[GOTE_HAND + (captured & 7)];
  // Negation comes before the mask: a captured gote RY is -15, and 15 & 7 = 7 adds a HI to sente's
  // hand, while -15 & 7 would give 1, a FU.
  if (captured < 0) ++position[SENTE_HAND + ((-captured) & 7)];
  const int piece = position[from];
  if (promote != 0) {
    position[to] = static_cast<std::int8_t>(side == SENTE ? piece + PROMOTION_STEP : piece - PROMOTION_STEP);
  } else {
    position[to] = static_cast<std::int8_t>(piece);
    if (piece == OU) position[SENTE_KING] = static_cast<std::int8_t>(to);
    if (piece == -OU) position[GOTE_KING] = static_cast<std::int8_t>(to);
  }
  position[from] = 0;
}

void record_ply(std::uint8_t* game_record, int ply, int from, int to, int promote) {
  const bool promotes = from <= DROP_BASE && promote != 0;
  // A promoting move from 71 to 11 is stored as 111, 71, 0.
  game_record[2 * ply] = static_cast<std::uint8_t>(promotes ? to + 100 : to);
  game_record[2 * ply + 1] = static_cast<std::uint8_t>(from);
  game_record[2 * ply + 2] = 0;
}

void decode_ply(const std::uint8_t* game_record, int ply, int& from, int& to, int& promote) {
  const int destination = game_record[2 * ply];
  from = game_record[2 * ply + 1];
  // Squares end at 81, so a byte above 100 marks a promotion: 111 gives 11 with promote 1.
  to = destination > 100 ? destination - 100 : destination;
  promote = destination > 100 ? 1 : 0;
}
