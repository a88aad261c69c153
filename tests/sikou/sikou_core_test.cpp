// The library's move choice with tight limits: whatever record it is handed,
// it answers a legal move of the side to move, or resigns.
#include "sikou/sikou_core.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/rules_game.h"
#include "support/scratch_file.h"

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

// The end of a game leaves one thread, so that nothing waits on helper
// threads at the program's exit; the next game has the count again.
TEST(SikouThreads, AGamesEndEndsTheHelpersAndTheNextGameHasThemAgain) {
  engine::Engine& engine = engine::sikou_engine();
  engine::Options options = engine.options();
  options.threads = 3;
  ASSERT_TRUE(engine.set_options(options));
  engine::sikou_end_game();
  EXPECT_EQ(engine.options().threads, 1);
  engine::sikou_end_game();  // a second end keeps the count put aside
  engine::sikou_new_game();
  EXPECT_EQ(engine.options().threads, 3);
  RulesGame game;
  Move move;
  EXPECT_EQ(engine::sikou_think(0, game.record, shallow(), move.from, move.to, move.promote), 1);
  EXPECT_TRUE(game.allows(move));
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

TEST(SikouMoveTime, TheSettingWinsWhenItIsInRangeElseTwoSeconds) {
  EXPECT_EQ(engine::sikou_default_limits().movetime_ms, 2000);
  const struct {
    const char* setting;
    int ms;
  } cases[] = {
      {nullptr, 2000}, {"", 2000},    {"200", 200},   {"100", 100},   {"600000", 600000},
      {"99", 2000},    {"600001", 2000}, {"0", 2000}, {"-500", 2000}, {"2s", 2000}, {"1e3", 2000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(engine::sikou_move_time(c.setting), c.ms) << (c.setting ? c.setting : "(none)");
}

// What a setting's reading writes on its complaints stream.
template <typename Read>
std::string complaint_of(Read read) {
  std::FILE* out = scratch_file();
  if (out == nullptr) return "(no temporary file)";
  read(out);
  std::rewind(out);
  std::string text;
  for (int c; (c = std::getc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  return text;
}

// Each of the library's settings names a wrong value in one line, with the
// default that stands; a good value or none says nothing.
TEST(SikouSettings, AWrongValueIsNamedInOneLine) {
  EXPECT_EQ(complaint_of([](std::FILE* out) { engine::sikou_skill_level("abc", out); }),
            "tavikorun: TAVIKORUN_LEVEL=abc is not a whole number from 0 to 20; the default, 20, stands\n");
  EXPECT_EQ(complaint_of([](std::FILE* out) { engine::sikou_skill_level("30", out); }),
            "tavikorun: TAVIKORUN_LEVEL=30 is not a whole number from 0 to 20; the default, 20, stands\n");
  EXPECT_EQ(complaint_of([](std::FILE* out) { engine::sikou_thread_count("0", 3, out); }),
            "tavikorun: TAVIKORUN_THREADS=0 is not a whole number from 1 to 256; the default, 3, stands\n");
  EXPECT_EQ(complaint_of([](std::FILE* out) { engine::sikou_move_time("50", out); }),
            "tavikorun: TAVIKORUN_MOVETIME=50 is not a whole number from 100 to 600000; the default, 2000, "
            "stands\n");
  EXPECT_EQ(complaint_of([](std::FILE* out) {
              engine::sikou_skill_level("5", out);
              engine::sikou_skill_level("", out);
              engine::sikou_skill_level(nullptr, out);
              engine::sikou_thread_count("2", 8, out);
              engine::sikou_move_time("200", out);
            }),
            "");
}

}  // namespace
