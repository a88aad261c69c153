// The king-relative tables: which entry a piece reads, seen from each side.
#include <gtest/gtest.h>

#include "engine/board.h"
#include "engine/eval/eval_king_tables.h"
#include "support/sfen_position.h"

namespace engine {
namespace {

int score(const KingTables& t, const char* sfen) {
  const SfenPosition s = from_sfen(sfen);
  Board b;
  set_board(b, s.position, s.side);
  return king_table_score(t, b);
}

constexpr int AHEAD_ONE = 8 + 1;

TEST(KingTables, AGoldDiagonallyInFrontOfItsKingIsNotOneBehindIt) {
  KingTables t{};
  t.own[KI][AHEAD_ONE][1] = 50;
  EXPECT_EQ(score(t, "4k4/9/9/9/9/9/9/5G3/4K4 b - 1"), 50);   // 4h in front of 5i
  EXPECT_EQ(score(t, "4k4/9/9/9/9/9/9/3G5/4K4 b - 1"), 50);   // 6h: the file offset is mirrored
  EXPECT_EQ(score(t, "4k4/9/9/9/9/9/9/4K4/5G3 b - 1"), 0);    // 4i behind 5h
  EXPECT_EQ(score(t, "4k4/3g5/9/9/9/9/9/9/4K4 b - 1"), -50);  // gote's 6b in front of its 5a
  EXPECT_EQ(score(t, "4k4/3g5/9/9/9/9/9/5G3/4K4 b - 1"), 0);  // the mirror image cancels
}

TEST(KingTables, EnemyTableCountsFromTheOtherKing) {
  KingTables t{};
  // A sente silver one rank short of gote's king and one file aside:
  // from sente's side the king is one rank further forward.
  t.enemy[GI][8 - 1][1] = 30;
  EXPECT_EQ(score(t, "4k4/3S5/9/9/9/9/9/9/4K4 w - 1"), 30);  // gote to move: the silver checks
  EXPECT_EQ(score(t, "4k4/9/9/9/9/9/9/5s3/4K4 b - 1"), -30);
  // Without a king to count from, a piece reads nothing from that table.
  EXPECT_EQ(score(t, "9/3S5/9/9/9/9/9/9/4K4 b - 1"), 0);
}

}  // namespace
}  // namespace engine
