// The weaker levels: the choice among the lines (weighted, never a piece
// thrown away), the search each level gets, and the engine that plays them:
// full strength as without the option, legal and varied below it, and mates,
// declarations and resignations kept at every level.
#include "engine/skill.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "rules/notation.h"
#include "support/engine_fixture.h"
#include "support/engine_game.h"
#include "support/known_positions.h"
#include "support/rules_game.h"
#include "support/sfen_position.h"

namespace engine {
namespace {

// How often each line is picked over an even spread of draws.
std::vector<int> tally(const std::vector<int>& scores, int level) {
  constexpr int draws = 10000;
  std::vector<int> count(scores.size(), 0);
  for (int i = 0; i < draws; ++i)
    ++count[static_cast<std::size_t>(skill_pick(scores, level, (i + 0.5) / draws))];
  return count;
}

TEST(SkillPick, FullStrengthAndASingleLinePlayTheBest) {
  for (const double draw : {0.0, 0.3, 0.999999, 1.0}) {
    EXPECT_EQ(skill_pick(std::vector<int>{0, 0, 0}, MAX_SKILL_LEVEL, draw), 0) << draw;
    EXPECT_EQ(skill_pick(std::vector<int>{120}, 0, draw), 0) << draw;
    EXPECT_EQ(skill_pick(std::vector<int>{}, 0, draw), 0) << draw;
  }
}

TEST(SkillPick, ANearEqualLineComesUpMoreOftenThanAFarWorseOne) {
  for (const int level : {0, 5, 10}) {
    const std::vector<int> count = tally({50, 45, -150}, level);
    EXPECT_GT(count[0], count[1]) << "level " << level;
    EXPECT_GT(count[1], 9 * count[0] / 10) << "level " << level;
    EXPECT_GT(count[1], 2 * count[2]) << "level " << level;
    EXPECT_GT(count[2], 0) << "level " << level;
  }
}

TEST(SkillPick, LowerLevelsLeaveTheBestLineMoreOften) {
  const std::vector<int> scores = {0, -15, -30, -45};
  int previous = 10001;
  for (const int level : {0, 5, 10, 15, 19}) {
    const std::vector<int> count = tally(scores, level);
    const int others = 10000 - count[0];
    EXPECT_LT(others, previous) << "level " << level;
    previous = others;
  }
  EXPECT_GT(previous, 0) << "level 19 still varies";
}

// A piece left for nothing changes hands: a lance costs about 500, a pawn
// about 200 (92 on the board, 102 in hand). No level gives a lance away, yet
// a line 60 worse than the best still comes up as high as level 15.
TEST(SkillPick, NeverALineThatGivesAPieceAway) {
  for (int level = 0; level < MAX_SKILL_LEVEL; ++level) {
    const std::vector<int> count = tally({300, 240, -200}, level);
    EXPECT_EQ(count[2], 0) << "level " << level;
    if (level <= 15) {
      EXPECT_GT(count[1], 0) << "level " << level;
    }
  }
  // Above level 10 not even a pawn.
  for (int level = 11; level < MAX_SKILL_LEVEL; ++level) EXPECT_EQ(tally({0, -194}, level)[1], 0) << level;
  EXPECT_GT(tally({0, -194}, 5)[1], 0);
}

// Each level gets more nodes than the one below, as near the top the node
// count, not the depth, ends the search.
TEST(SkillSearch, EachLevelSearchesMoreThanTheOneBelow) {
  for (int level = 0; level < MAX_SKILL_LEVEL - 1; ++level) {
    const SkillSearch low = skill_search(level), high = skill_search(level + 1);
    EXPECT_LE(low.depth, high.depth) << level;
    EXPECT_LT(low.nodes, high.nodes) << level;
    EXPECT_LE(low.mate_nodes, high.mate_nodes) << level;
    EXPECT_GE(low.lines, high.lines) << level;
    EXPECT_GE(low.lines, 2) << level;
    EXPECT_GT(low.depth, 0) << level;
    EXPECT_GT(low.nodes, 0) << level;
  }
  EXPECT_LT(skill_search(0).depth, skill_search(19).depth);
  EXPECT_LT(skill_search(0).nodes, skill_search(19).nodes);
  EXPECT_EQ(skill_search(0).mate_nodes, 0) << "level 0 has no mate search";
  const SkillSearch full = skill_search(MAX_SKILL_LEVEL);
  EXPECT_EQ(full.lines, 1);
  EXPECT_EQ(full.depth, 0);
  EXPECT_EQ(full.nodes, 0);
  EXPECT_EQ(full.mate_nodes, -1);
  EXPECT_EQ(skill_search(99).depth, 0);
  EXPECT_EQ(skill_search(-3).depth, skill_search(0).depth);
}

class SkillEngine : public EngineTest {
 protected:
  void set_level(int level, std::uint64_t seed) {
    Options o = test_options();
    o.skill_level = level;
    o.skill_seed = seed;
    engine.set_options(o);
  }

  // The answer, and the best move of the last complete iteration as reported.
  Result think(const Game& g, Move* reported_best = nullptr, int depth = 0) {
    Limits limits;
    limits.depth = depth;
    Control control;
    return engine.search(g, limits, control, [&](const Info& info) {
      if (reported_best && info.multipv <= 1 && !info.pv.empty()) *reported_best = info.pv[0];
    });
  }
};

// Level 20 is the engine as it was: the same answers and node counts, the
// seed notwithstanding.
TEST_F(SkillEngine, FullStrengthSearchesExactlyAsWithoutTheOption) {
  const char* sfens[] = {start_sfen, festival_sfen, middle_game_sfen,
                         "lnsg3nl/3k2s2/ppppprbpp/4gpp2/2P4P1/4SPP2/PP1PP1N1P/1B4GR1/LNSG1K2L b - 25"};
  for (const char* sfen : sfens) {
    const Game g = game_from(sfen);
    engine.set_options(test_options());
    engine.new_game();
    const Result before = think(g, nullptr, 7);
    set_level(MAX_SKILL_LEVEL, 12345);
    engine.new_game();
    const Result after = think(g, nullptr, 7);
    EXPECT_EQ(after.best, before.best) << sfen;
    EXPECT_EQ(after.nodes, before.nodes) << sfen;
    EXPECT_EQ(after.score_cp, before.score_cp) << sfen;
    EXPECT_EQ(after.ponder, before.ponder) << sfen;
  }
}

// Over positions of random games and several seeds, a low level answers
// only legal moves, and often not the move its own search ranked first.
TEST_F(SkillEngine, ALowLevelPlaysLegalMovesOtherThanItsBest) {
  std::mt19937 rng(11);
  int searched = 0, other = 0;
  for (int game = 0; game < 4; ++game) {
    set_level(3, 100 + static_cast<std::uint64_t>(game));
    Game g = start_game();
    for (int ply = 0; ply < 100; ++ply) {
      const std::vector<Move> legal = legal_moves(g);
      if (legal.empty()) break;
      if (ply % 5 == 2) {
        Move best;
        const Result r = think(g, &best);
        if (r.declare || r.resign) break;
        ASSERT_TRUE(contains(legal, r.best)) << "game " << game << " ply " << ply;
        if (r.has_ponder) {
          Game after = g;
          after.moves.push_back(r.best);
          EXPECT_TRUE(contains(legal_moves(after), r.ponder)) << "game " << game << " ply " << ply;
        }
        ++searched;
        if (!(r.best == best)) ++other;
      }
      g.moves.push_back(legal[rng() % legal.size()]);
    }
  }
  EXPECT_GT(searched, 40);
  EXPECT_GT(other, searched / 5);
  EXPECT_LT(other, searched);
}

// The same seed plays the same moves; another seed other moves somewhere.
TEST_F(SkillEngine, TheSeedDecidesTheChoice) {
  auto answers = [&](std::uint64_t seed) {
    set_level(4, seed);
    engine.new_game();
    std::vector<std::array<int, 3>> moves;
    Game g = start_game();
    for (int ply = 0; ply < 12; ++ply) {
      const Result r = think(g);
      moves.push_back({r.best.from, r.best.to, r.best.promote});
      g.moves.push_back(r.best);
    }
    return moves;
  };
  const auto first = answers(7);
  EXPECT_EQ(answers(7), first);
  EXPECT_NE(answers(8), first);
}

// The rook on 1f is attacked by a pawn the lance guards; only 1f2f saves it.
// No level leaves it or trades it for the pawn, whatever the seed, though
// the other moves are most of the lines a low level chooses among.
TEST_F(SkillEngine, NoLevelLeavesARookToBeTaken) {
  const Game g = game_from("k7l/9/9/9/8p/6P1R/8P/9/4K4 b - 1");
  for (const int level : {0, 5, 10, 15}) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
      set_level(level, seed);
      const Result r = think(g);
      EXPECT_EQ(r.best, usi("1f2f")) << "level " << level << " seed " << seed;
    }
  }
}

// At every level a mate in one is played, a declaration made and a mated
// side resigns; from level 1 the mate search before the search proves short
// mates, and a mate found is always played.
TEST_F(SkillEngine, MatesDeclarationsAndResignationsAtEveryLevel) {
  for (const int level : {0, 1, 10, 19}) {
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
      set_level(level, seed);
      const Result mate = think(game_from("8k/9/8P/9/9/9/9/9/K8 b 2G 1"));
      EXPECT_EQ(mate.best, usi("G*1b")) << "level " << level;
      EXPECT_EQ(mate.mate_plies, 1) << "level " << level;
      const Result declared = think(game_from("RBGSKSGBR/1GS3SG1/9/9/9/9/9/9/4k4 b 4n4l18p 1"));
      EXPECT_TRUE(declared.declare) << "level " << level;
      EXPECT_TRUE(think(game_from("8k/8G/8P/9/9/9/9/9/K8 w - 1")).resign) << "level " << level;
      // Lost by force: seen, and resigned, where the level searches deep enough.
      if (level >= 10) {
        EXPECT_TRUE(think(game_from("8k/6+R2/pp7/9/9/9/9/9/K8 w G 1")).resign) << "level " << level;
      }
      if (level >= 1) {
        const Result three = think(game_from("7gk/9/7P1/9/9/9/9/9/K8 b RS 1"));
        EXPECT_EQ(three.best, usi("R*1c")) << "level " << level;
        EXPECT_EQ(three.mate_plies, 3) << "level " << level;
      }
    }
  }
}

}  // namespace
}  // namespace engine
