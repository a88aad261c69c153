// The library's move choice with tight limits: whatever record it is handed,
// it answers a legal move of the side to move, or resigns.
#include "engine/sikou_core.h"

#include <gtest/gtest.h>

#include <cstring>

#include "rules/legal.h"
#include "rules/position.h"

namespace {

struct RecordedGame {
  Position position;
  std::uint8_t record[GAME_RECORD_SIZE] = {};
  int from[MAX_MOVES], to[MAX_MOVES], promote[MAX_MOVES];
  int ply = 0;

  RecordedGame() { std::memcpy(position, initial_position, sizeof position); }
  int legal() {
    std::memcpy(start_position, initial_position, sizeof(Position));
    start_ply = 0;
    return gen_legal_moves(record, position, from, to, promote, ply);
  }
  bool contains(int f, int t, int p) {
    const int n = legal();
    for (int i = 0; i < n; ++i)
      if (from[i] == f && to[i] == t && promote[i] == p) return true;
    return false;
  }
  void play(int f, int t, int p) {
    apply_move(position, f, t, ply & 1, p);
    record_ply(record, ply, f, t, p);
    ++ply;
  }
};

engine::Limits shallow() {
  engine::Limits limits;
  limits.depth = 2;
  return limits;
}

TEST(SikouThink, PlaysALegalMoveAtEveryPlyOfAGame) {
  RecordedGame game;
  for (int i = 0; i < 150; ++i) {
    int from = 0, to = 0, promote = 0;
    const int result = engine::sikou_think(game.ply, game.record, shallow(), from, to, promote);
    if (result == 0) break;
    ASSERT_TRUE(game.contains(from, to, promote))
        << "ply " << game.ply << ": " << from << " " << to << " " << promote;
    game.play(from, to, promote);
  }
  EXPECT_GT(game.ply, 10);
}

TEST(SikouThink, ResignsOnAnIllegalRecordWithoutTouchingTheOutputs) {
  RecordedGame game;
  game.play(61, 43, 0);  // a pawn two squares forward
  int from = -1, to = -1, promote = -1;
  EXPECT_EQ(engine::sikou_think(1, game.record, shallow(), from, to, promote), 0);
  EXPECT_EQ(from, -1);
  EXPECT_EQ(to, -1);
  EXPECT_EQ(promote, -1);
}

}  // namespace
