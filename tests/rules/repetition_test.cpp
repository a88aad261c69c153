#include "rules/repetition.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "support/board_setup.h"

namespace {

struct Ply {
  int from;
  int to;
};

// A game played from a set-up position: each ply is recorded and applied.
struct Game {
  Position position{};
  std::array<std::uint8_t, GAME_RECORD_SIZE> record{};
  int ply = 0;

  void play(int from, int to) {
    record_ply(record.data(), ply, from, to, 0);
    apply_move(position, from, to, ply & 1, 0);
    ++ply;
  }
  void play(const std::vector<Ply>& plies, int times = 1) {
    for (int i = 0; i < times; ++i)
      for (const Ply& p : plies) play(p.from, p.to);
  }
  // The position after `from`-`to` played at the current ply, the game left as it is.
  void after(int from, int to, Position& result) const {
    std::memcpy(result, position, sizeof result);
    apply_move(result, from, to, ply & 1, 0);
  }
};

class Repetition : public ::testing::Test {
 protected:
  // Starts the game (and the replay origin) at `setup`, at ply `first_ply`.
  void start(Game& game, const Position& setup, int first_ply = 0) {
    std::memcpy(start_position, setup, sizeof start_position);
    start_ply = first_ply;
    std::memcpy(game.position, setup, sizeof game.position);
    game.ply = first_ply;
  }
  void TearDown() override {
    std::memcpy(start_position, initial_position, sizeof start_position);
    start_ply = 0;
  }
};

// Both kings step forward and back: the start position returns every 4 plies.
const std::vector<Ply> king_shuffle = {{77, 68}, {5, 14}, {68, 77}, {14, 5}};

TEST_F(Repetition, CountAtPlyZeroIsOne) {
  Game game;
  start(game, initial_position);
  EXPECT_EQ(count_repetition(game.position, 0, game.record.data()), 1);
}

TEST_F(Repetition, CountsThirdAndFourthOccurrence) {
  Game game;
  start(game, initial_position);
  const int expected[] = {2, 3, 4};
  for (int count : expected) {
    game.play(king_shuffle);
    EXPECT_EQ(count_repetition(game.position, game.ply, game.record.data()), count) << "ply " << game.ply;
  }
}

TEST_F(Repetition, SameBoardOtherSideToMoveNotCounted) {
  Game game;
  start(game, initial_position);
  // Sente walks a triangle (3 plies) while gote steps out and back (2 plies).
  game.play({{77, 68}, {5, 14}, {68, 69}, {14, 5}, {69, 77}});
  ASSERT_EQ(std::memcmp(game.position, initial_position, sizeof(Position)), 0);
  EXPECT_EQ(count_repetition(game.position, game.ply, game.record.data()), 1);
  game.play({{5, 14}, {77, 68}, {14, 5}, {68, 77}});
  EXPECT_EQ(count_repetition(game.position, game.ply, game.record.data()), 2);
}

TEST_F(Repetition, PawnMoreInEitherHandIsDifferent) {
  for (int hand_byte : {SENTE_HAND + FU, GOTE_HAND + FU}) {
    Game game;
    start(game, initial_position);
    game.play(king_shuffle);
    Position changed;
    std::memcpy(changed, game.position, sizeof changed);
    ++changed[hand_byte];
    EXPECT_EQ(count_repetition(changed, game.ply, game.record.data()), 1) << "hand byte " << hand_byte;
  }
}

// Gote's king steps between files 4 and 5 of rank 1; sente's rook follows it
// along rank 5, checking each time.
class PerpetualCheck : public Repetition {
 protected:
  void SetUp() override { set_up(setup, {{sq(4, 1), -OU}, {sq(5, 5), HI}, {sq(9, 9), OU}}); }
  static constexpr int rook_on_5 = sq(5, 5), rook_on_4 = sq(4, 5);
  static constexpr int king_on_4 = sq(4, 1), king_on_5 = sq(5, 1);
  const std::vector<Ply> check_cycle = {
      {rook_on_5, rook_on_4}, {king_on_4, king_on_5}, {rook_on_4, rook_on_5}, {king_on_5, king_on_4}};
  Position setup;
};

TEST_F(PerpetualCheck, AtPlyZeroNothingHasStood) {
  Game game;
  start(game, setup);
  Position after;
  game.after(rook_on_5, rook_on_4, after);
  EXPECT_EQ(perpetual_check(game.record.data(), after, 0), 0);
}

TEST_F(PerpetualCheck, ThreeEarlierOccurrencesAllByChecks) {
  // The king changes square inside the cycle, so the walk must follow it.
  Game game;
  start(game, setup);
  game.play(check_cycle, 3);
  Position after;
  game.after(rook_on_5, rook_on_4, after);
  EXPECT_EQ(perpetual_check(game.record.data(), after, game.ply), PERPETUAL_CHECK);
}

TEST_F(PerpetualCheck, TwoEarlierOccurrencesLetTheCheckStand) {
  Game game;
  start(game, setup);
  game.play(check_cycle, 2);
  Position after;
  game.after(rook_on_5, rook_on_4, after);
  EXPECT_NE(perpetual_check(game.record.data(), after, game.ply), PERPETUAL_CHECK);
}

TEST_F(PerpetualCheck, PawnMoreInEitherHandIsDifferent) {
  for (int hand_byte : {SENTE_HAND + FU, GOTE_HAND + FU}) {
    Game game;
    start(game, setup);
    game.play(check_cycle, 3);
    Position after;
    game.after(rook_on_5, rook_on_4, after);
    ++after[hand_byte];
    EXPECT_EQ(perpetual_check(game.record.data(), after, game.ply), 0) << "hand byte " << hand_byte;
  }
}

TEST_F(PerpetualCheck, SideWithoutKingIsNeverInCheck) {
  // A set-up position without gote's king: the same rook moves repeat, and
  // there is no king square to attack.
  set_up(setup, {{king_on_4, -KI}, {rook_on_5, HI}, {sq(9, 9), OU}});
  Game game;
  start(game, setup);
  game.play(check_cycle, 3);
  Position after;
  game.after(rook_on_5, rook_on_4, after);
  ASSERT_EQ(count_repetition(after, game.ply + 1, game.record.data()), 4);
  EXPECT_EQ(perpetual_check(game.record.data(), after, game.ply), 0);
}

// After the first check sente's king steps out and back (two quiet moves),
// then the rook checks on: the position after the check stands before plies
// 1, 9, 13 and 17.
class PerpetualAfterQuietStart : public PerpetualCheck {
 protected:
  void play_opening(Game& game) {
    start(game, setup);
    game.play({{rook_on_5, rook_on_4},
               {king_on_4, king_on_5},
               {sq(9, 9), sq(8, 9)},
               {king_on_5, sq(6, 1)},
               {sq(8, 9), sq(9, 9)},
               {sq(6, 1), king_on_5},
               {rook_on_4, rook_on_5},
               {king_on_5, king_on_4}});
  }
};

TEST_F(PerpetualAfterQuietStart, QuietMoveBetweenFirstAndSecondOccurrence) {
  Game game;
  play_opening(game);
  game.play({{rook_on_5, rook_on_4}, {king_on_4, king_on_5}, {rook_on_4, rook_on_5}, {king_on_5, king_on_4}}, 2);
  ASSERT_EQ(game.ply, 16);
  Position after;
  game.after(rook_on_5, rook_on_4, after);
  EXPECT_NE(perpetual_check(game.record.data(), after, game.ply), PERPETUAL_CHECK);
}

TEST_F(PerpetualAfterQuietStart, WalkStartsAtFirstOfFourOccurrences) {
  // The last three occurrences are reached by checks only.
  Game game;
  play_opening(game);
  game.play({{rook_on_5, rook_on_4}, {king_on_4, king_on_5}, {rook_on_4, rook_on_5}, {king_on_5, king_on_4}}, 3);
  ASSERT_EQ(game.ply, 20);
  Position after;
  game.after(rook_on_5, rook_on_4, after);
  EXPECT_NE(perpetual_check(game.record.data(), after, game.ply), PERPETUAL_CHECK);
}

TEST_F(PerpetualCheck, ReplayStartsAtStartPly) {
  // The game is set up with gote to move; bytes of ply 0 are never played, so
  // a move left there must not disturb the replay.
  set_up(setup, {{king_on_4, -OU}, {rook_on_4, HI}, {sq(9, 9), OU}});
  Game game;
  start(game, setup, 1);
  record_ply(game.record.data(), 0, sq(9, 9), sq(9, 8), 0);
  game.play({{king_on_4, king_on_5}, {rook_on_4, rook_on_5}, {king_on_5, king_on_4}, {rook_on_5, rook_on_4}}, 2);
  game.play({{king_on_4, king_on_5}, {rook_on_4, rook_on_5}, {king_on_5, king_on_4}});
  ASSERT_EQ(game.ply, 12);
  Position after;
  game.after(rook_on_5, rook_on_4, after);
  EXPECT_EQ(count_repetition(after, game.ply + 1, game.record.data()), 4);
  EXPECT_EQ(perpetual_check(game.record.data(), after, game.ply), PERPETUAL_CHECK);
}

// Gote blocks the rook's file with a dropped gold; sente's next rook move
// keeps the file but no longer checks. The rest of the cycle hands the gold
// back and returns the rook, checking at every step; gote's gold on 9-9 marks
// time. The record is built for the walk, not as a legal game.
TEST_F(Repetition, DroppedBlockerEndsTheWalk) {
  Position setup;
  set_up(setup, {{sq(2, 1), -OU}, {sq(2, 5), HI}, {sq(1, 9), OU}, {sq(9, 9), -KI}});
  set_hand(setup, GOTE, {0, 0, 0, 0, 1, 0, 0});
  Game game;
  start(game, setup);
  game.play(sq(2, 5), sq(2, 4));  // check
  const std::vector<Ply> cycle = {
      {drop(KI), sq(2, 2)}, {sq(2, 4), sq(2, 5)},  // blocked: no check
      {sq(2, 1), sq(3, 2)}, {sq(2, 5), sq(2, 2)},  // takes the gold, check
      {sq(3, 2), sq(3, 1)}, {drop(KI), sq(4, 1)},  // check
      {sq(3, 1), sq(4, 1)}, {sq(2, 2), sq(4, 2)},  // gold back to gote; check
      {sq(4, 1), sq(3, 1)}, {sq(4, 2), sq(3, 2)},  // check
      {sq(3, 1), sq(2, 1)}, {sq(3, 2), sq(2, 2)},  // check
      {sq(9, 9), sq(9, 8)}, {sq(2, 2), sq(2, 3)},  // check
      {sq(9, 8), sq(9, 9)}, {sq(2, 3), sq(2, 4)},  // check
  };
  game.play(cycle, 2);
  game.play(std::vector<Ply>(cycle.begin(), cycle.end() - 1));
  Position after;
  game.after(sq(2, 3), sq(2, 4), after);
  ASSERT_EQ(count_repetition(after, game.ply + 1, game.record.data()), 4);
  EXPECT_NE(perpetual_check(game.record.data(), after, game.ply), PERPETUAL_CHECK);
}

TEST_F(Repetition, ReplayPlyPlaysAsApplyMove) {
  Game game;
  start(game, initial_position);
  game.play({{sq(7, 7), sq(7, 6)}, {sq(3, 3), sq(3, 4)}, {sq(8, 8), sq(2, 2)}});
  Position replayed;
  std::memcpy(replayed, initial_position, sizeof replayed);
  for (int p = 0; p < game.ply; ++p) replay_ply(replayed, game.record.data(), p);
  EXPECT_EQ(std::memcmp(replayed, game.position, sizeof replayed), 0);
  EXPECT_EQ(replayed[SENTE_HAND + KA], 1);
}

TEST_F(Repetition, UnplayableRecordedPlyIsSkipped) {
  struct Damaged {
    const char* what;
    std::uint8_t destination, source;
  };
  const Damaged damaged[] = {
      {"destination off the board", 200, 77},
      {"no source", 50, 0},
      {"no such drop", 50, 120},
      {"drop from an empty hand", 50, drop(FU)},
      {"drop onto a piece", 61, drop(FU)},
      {"move from an empty square", 50, 41},
      {"move of the other side's piece", 32, 23},
      {"capture of an own piece", 78, 77},
      {"promotion of a gold", 100 + 68, 78},
      {"promotion of the king", 100 + 68, 77},
  };
  for (const Damaged& d : damaged) {
    std::uint8_t record[4] = {d.destination, d.source, 0, 0};
    Position board;
    std::memcpy(board, initial_position, sizeof board);
    replay_ply(board, record, 0);
    EXPECT_EQ(std::memcmp(board, initial_position, sizeof board), 0) << d.what;
  }
}

}  // namespace
