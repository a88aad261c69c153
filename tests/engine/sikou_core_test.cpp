// The library's move choice with tight limits: whatever record it is handed,
// it answers a legal move of the side to move, or resigns.
#include "engine/sikou_core.h"

#include <gtest/gtest.h>

#include "support/rules_game.h"

namespace {

engine::Limits shallow() {
  engine::Limits limits;
  limits.depth = 2;
  return limits;
}

TEST(SikouThink, PlaysALegalMoveAtEveryPlyOfAGame) {
  RulesGame game;
  for (int i = 0; i < 150; ++i) {
    Move move;
    const int result = engine::sikou_think(game.ply(), game.record, shallow(), move.from, move.to, move.promote);
    if (result == 0) break;
    ASSERT_TRUE(game.allows(move)) << "ply " << game.ply() << ": " << move.from << " " << move.to << " "
                                   << move.promote;
    game.play(move);
  }
  EXPECT_GT(game.ply(), 10);
}

TEST(SikouThink, ResignsOnAnIllegalRecordWithoutTouchingTheOutputs) {
  RulesGame game;
  game.play({61, 43, 0});  // a pawn two squares forward
  int from = -1, to = -1, promote = -1;
  EXPECT_EQ(engine::sikou_think(1, game.record, shallow(), from, to, promote), 0);
  EXPECT_EQ(from, -1);
  EXPECT_EQ(to, -1);
  EXPECT_EQ(promote, -1);
}

TEST(SikouThreads, TheSettingWinsWhenItIsACountElseTheCoresUpToFour) {
  const struct {
    const char* setting;
    unsigned cores;
    int threads;
  } cases[] = {
      {nullptr, 16, 4}, {nullptr, 2, 2}, {nullptr, 0, 1},  // no setting; 0: the machine did not say
      {"", 8, 4},       {"1", 16, 1},    {"12", 2, 12},     {"256", 4, 256},
      {"257", 3, 3},    {"0", 3, 3},     {"-2", 3, 3},      {"4x", 8, 4},
      {" 2", 8, 4},     {"99999999999999999999", 6, 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(engine::sikou_thread_count(c.setting, c.cores), c.threads)
        << (c.setting ? c.setting : "(none)") << ", " << c.cores << " cores";
}

// "classical" is a word, in any case, not a file's name; anything else names a net file.
TEST(SikouEvalFile, ClassicalInAnyCaseIsTheClassicalEvaluation) {
  for (const char* setting : {"classical", "CLASSICAL", "Classical"}) {
    engine::Engine engine;
    EXPECT_EQ(engine::sikou_configure(engine, engine::Options{}, setting), "") << setting;
    EXPECT_EQ(engine.options().eval_file, engine::CLASSICAL) << setting;
  }
  engine::Engine engine;
  const std::string refused = engine::sikou_configure(engine, engine::Options{}, "classicals");
  EXPECT_EQ(refused.rfind("TAVIKORUN_EVALFILE=classicals: cannot open classicals", 0), 0u) << refused;
}

// As with the threads: a whole number in range, else full strength.
TEST(SikouLevel, TheSettingWinsWhenItIsALevelElseFullStrength) {
  const struct {
    const char* setting;
    int level;
  } cases[] = {
      {nullptr, 20}, {"", 20},   {"0", 0},    {"7", 7},     {"20", 20}, {"05", 5},
      {"21", 20},    {"200", 20}, {"-1", 20}, {"3x", 20},   {" 3", 20}, {"3 ", 20},
      {"1.5", 20},   {"+4", 20},  {"99999999999999999999", 20},
  };
  for (const auto& c : cases)
    EXPECT_EQ(engine::sikou_skill_level(c.setting), c.level) << (c.setting ? c.setting : "(none)");
}

}  // namespace
