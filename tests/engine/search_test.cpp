// The search through its public face: mates, legality of every answer,
// limits and stop, repetition scores, resignation, and the mate search.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/time_budget.h"
#include "rules/notation.h"
#include "support/engine_fixture.h"
#include "support/engine_game.h"
#include "support/known_positions.h"
#include "support/rules_game.h"
#include "support/sfen_position.h"

namespace engine {
namespace {

class SearchTest : public EngineTest {
 protected:
  Result search(const Game& g, const Limits& limits, Control& control,
                const std::function<void(const Info&)>& on_info) {
    return engine.search(g, limits, control, on_info);
  }

  Result search_depth(const Game& g, int depth, std::vector<Info>* infos = nullptr) {
    Limits limits;
    limits.depth = depth;
    Control control;
    return search(g, limits, control, [&](const Info& info) {
      if (infos) infos->push_back(info);
    });
  }
};

struct MateCase {
  const char* sfen;
  const char* first_move;
  int plies;
};

// Mate in 1 with a dropped gold; mate in 3 where the defender must interpose.
const MateCase mate_cases[] = {
    {"8k/9/8P/9/9/9/9/9/K8 b 2G 1", "G*1b", 1},
    {"7gk/9/7P1/9/9/9/9/9/K8 b RS 1", "R*1c", 3},
    // The same mate for gote, mirrored across the middle rank.
    {"k8/9/9/9/9/9/7p1/9/7GK w rs 1", "R*1g", 3},
};

TEST_F(SearchTest, FindsShortMates) {
  for (const MateCase& c : mate_cases) {
    const Game g = game_from(c.sfen);
    const Result r = search_depth(g, 6);
    EXPECT_EQ(r.best, usi(c.first_move)) << c.sfen;
    EXPECT_EQ(r.mate_plies, c.plies) << c.sfen;
    EXPECT_FALSE(r.resign);
    if (c.plies == 1) {
      // No search: only the moves tried until the mate count.
      EXPECT_GE(r.nodes, 1);
      EXPECT_LE(r.nodes, static_cast<std::int64_t>(legal_moves(g).size())) << "a mate in one needs no search";
    }

    Control control;
    const MateResult m = mate_search(g, -1, control);
    ASSERT_EQ(m.status, MateStatus::mate) << c.sfen;
    ASSERT_EQ(static_cast<int>(m.line.size()), c.plies) << c.sfen;
    EXPECT_EQ(m.line[0], usi(c.first_move));
  }
}

// Mates too long for a shallow search are found by the mate search at the root
// and played, with the length of the line it proved.
TEST_F(SearchTest, PlaysAMateTheRootMateSearchFinds) {
  const struct {
    const char* sfen;
    int shortest;
  } cases[] = {
      {"8k/9/9/9/5R3/9/9/9/9 b RSN 1", 7},
      {"9/5k3/9/4B4/5P3/9/9/9/9 b RN 1", 11},
  };
  for (const auto& c : cases) {
    const Game g = game_from(c.sfen);
    std::vector<Info> infos;
    const Result r = search_depth(g, 1, &infos);
    EXPECT_FALSE(r.resign) << c.sfen;
    EXPECT_TRUE(contains(legal_moves(g), r.best)) << c.sfen;
    EXPECT_GE(r.mate_plies, c.shortest) << c.sfen;
    EXPECT_EQ(r.mate_plies % 2, 1) << c.sfen;
    EXPECT_EQ(r.nodes, 0) << "a proved mate needs no search";
    ASSERT_FALSE(infos.empty()) << c.sfen;
    EXPECT_EQ(infos.back().mate_plies, r.mate_plies);
    EXPECT_EQ(static_cast<int>(infos.back().pv.size()), r.mate_plies);
    EXPECT_EQ(infos.back().pv[0], r.best);
  }
}

TEST_F(SearchTest, MateSearchReportsNoMate) {
  Control control;
  const Game g = start_game();
  EXPECT_EQ(mate_search(g, -1, control).status, MateStatus::no_mate);
  control.stop = true;
  const Game hard = game_from("l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1");
  const MateStatus status = mate_search(hard, -1, control).status;
  EXPECT_NE(status, MateStatus::mate);
}

// A pawn drop that would mate is never the answer, even where it is the only mate.
TEST_F(SearchTest, NeverMatesWithADroppedPawn) {
  const Game g = game_from("kl7/1n7/1G7/9/9/9/9/9/8K b P 1");
  const Result r = search_depth(g, 4);
  EXPECT_NE(r.best, usi("P*9b"));
  EXPECT_TRUE(contains(legal_moves(g), r.best));
}

// Taking the free rook lets the opponent mate with a gold dropped beside the
// king, a ply past a depth-1 search. The capture search's first ply tries
// quiet checks, so the depth-1 answer already steps the king away. The case
// for gote is the same position mirrored across the middle rank.
struct DropMateThreatCase {
  const char* sfen;
  const char* capture;
  std::vector<const char*> defences;  // the king moves that meet the threat
};

TEST_F(SearchTest, ADepthOneSearchSeesAMateByADropAfterItsMove) {
  const DropMateThreatCase cases[] = {
      {"1k7/9/9/9/4r4/9/8p/9/B7K b g 1", "9i5e", {"1i2h", "1i2i"}},
      {"b7k/9/8P/9/4R4/9/9/9/1K7 w G 1", "9a5e", {"1a2b", "1a2a"}},
  };
  for (const DropMateThreatCase& c : cases) {
    const Game g = game_from(c.sfen);
    std::vector<Info> infos;
    const Result r = search_depth(g, 1, &infos);
    EXPECT_NE(r.best, usi(c.capture)) << c.sfen;
    std::vector<Move> defences;
    for (const char* d : c.defences) defences.push_back(usi(d));
    EXPECT_TRUE(contains(defences, r.best)) << c.sfen;
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(infos.back().depth, 1);
    EXPECT_EQ(infos.back().mate_plies, 0) << c.sfen;
  }
}

// Random playouts, then a short search at each position: the answer is always
// one of the rules' legal moves.
// One thread and several: every answer and every ponder move is legal.
TEST_F(SearchTest, AnswersAreLegalOnRandomPositions) {
  for (const int threads : {1, 3}) {
    engine.set_options(test_options(threads));
    std::mt19937 rng(7);
    int searched = 0;
    for (int game = 0; game < 6; ++game) {
      Game g = start_game();
      for (int ply = 0; ply < 120; ++ply) {
        const std::vector<Move> legal = legal_moves(g);
        if (legal.empty()) break;
        if (ply % 7 == 3) {
          Limits limits;
          limits.nodes = 3000;
          Control control;
          const Result r = search(g, limits, control, nullptr);
          ASSERT_TRUE(contains(legal, r.best)) << threads << " threads, game " << game << " ply " << ply;
          if (r.has_ponder) {
            Game after = g;
            after.moves.push_back(r.best);
            EXPECT_TRUE(contains(legal_moves(after), r.ponder));
          }
          ++searched;
        }
        g.moves.push_back(legal[rng() % legal.size()]);
      }
    }
    EXPECT_GT(searched, 30);
  }
}

TEST_F(SearchTest, RespectsDepthAndNodeLimits) {
  const Game g = start_game();
  std::vector<Info> infos;
  search_depth(g, 4, &infos);
  ASSERT_FALSE(infos.empty());
  EXPECT_EQ(infos.back().depth, 4);
  for (const Info& i : infos) EXPECT_LE(i.depth, 4);

  Limits limits;
  limits.nodes = 5000;
  Control control;
  const Result r = search(g, limits, control, nullptr);
  EXPECT_LE(r.nodes, 5000 + 1);
  EXPECT_TRUE(contains(legal_moves(g), r.best));
}

// Every line the search prints is a line of legal moves from the searched
// position (a fault here sends a GUI a ponder move it cannot play), at
// several depths, with one thread and with several.
TEST_F(SearchTest, EveryPrincipalVariationIsPlayable) {
  const auto playable = [](const Game& g, const std::vector<Move>& line) {
    RulesGame game(g.start, g.start_ply);
    for (const Move& m : g.moves) game.play(m);
    for (const Move& m : line) {
      if (!game.allows(m)) return false;
      game.play(m);
    }
    return true;
  };
  // Sente to move in the first, gote in the second: the line that showed a
  // sente move taking sente's own pawn.
  const char* starts[] = {start_sfen,
                          "ln1s3nl/r3kg3/1pp1gpBpp/p2pB4/6p2/4pPP1P/PP1PP2PL/LG1KR4/1NS1SG1N1 w Sp 42"};
  std::mt19937 rng(5);
  int lines = 0;
  for (const int threads : {1, 2}) {
    engine.set_options(test_options(threads));
    for (const char* start : starts) {
      Game g = game_from(start);
      for (int ply = 0; ply < 40; ++ply) {
        const std::vector<Move> legal = legal_moves(g);
        if (legal.empty()) break;
        if (ply % 4 == 0) {
          std::vector<Info> infos;
          const Result r = search_depth(g, 1 + ply % 6, &infos);
          for (const Info& info : infos) {
            EXPECT_TRUE(playable(g, info.pv)) << start << " ply " << ply << " depth " << info.depth;
            ++lines;
          }
          if (r.has_ponder) {
            EXPECT_TRUE(playable(g, {r.best, r.ponder})) << start << " ply " << ply;
          }
        }
        g.moves.push_back(legal[rng() % legal.size()]);
      }
    }
  }
  EXPECT_GT(lines, 100);
}

// With several lines asked for, each iteration reports that many, each from
// another root move, best first; the answer is the first line's move.
TEST_F(SearchTest, MultiPvReportsTheBestLinesInOrder) {
  const Game g = start_game();
  for (const int lines : {1, 3, 200}) {
    // With one line a helper's better answer may be played; with several the
    // main thread's first line is, on any number of threads.
    Options o = test_options(lines > 1 ? 2 : 1);
    o.multipv = lines;
    engine.set_options(o);
    engine.new_game();
    std::vector<Info> infos;
    const Result r = search_depth(g, 5, &infos);
    const std::size_t expected = std::min<std::size_t>(static_cast<std::size_t>(lines), legal_moves(g).size());
    // The iteration's lines; after them, only the search's last line, of the move played.
    std::vector<Info> last;
    for (const Info& info : infos) {
      // Lines of the move being searched (sent once a search is a second
      // old, as under a sanitizer) carry no line of their own.
      if (info.currmove.to != 0 || info.depth != 5 || info.bound != ScoreBound::exact) continue;
      if (last.size() < expected) {
        last.push_back(info);
      } else {
        EXPECT_EQ(&info, &infos.back()) << lines;
        ASSERT_FALSE(info.pv.empty());
        EXPECT_EQ(info.pv[0], r.best) << lines;
        EXPECT_EQ(info.nodes, r.nodes) << lines;
      }
    }
    ASSERT_EQ(last.size(), expected) << lines;
    for (std::size_t k = 0; k < last.size(); ++k) {
      EXPECT_EQ(last[k].multipv, lines > 1 ? static_cast<int>(k) + 1 : 0);
      ASSERT_FALSE(last[k].pv.empty());
      for (std::size_t j = 0; j < k; ++j) EXPECT_FALSE(last[j].pv[0] == last[k].pv[0]) << "lines " << j << ", " << k;
      if (k > 0) {
        EXPECT_LE(last[k].score_cp, last[k - 1].score_cp) << "line " << k + 1;
      }
    }
    EXPECT_EQ(r.best, last[0].pv[0]) << lines;
  }
}

// Whatever ends a search, its last report is the move played, its line,
// and the whole search's count: stopped inside an iteration, on several
// threads, with a single legal move, with a mate in one.
TEST_F(SearchTest, TheLastReportIsTheMovePlayedWithTheWholeCount) {
  const struct {
    const char* sfen;
    int threads;
    int depth;
    std::int64_t nodes;
  } cases[] = {
      {"lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1", 1, 0,
       30000},  // inside an iteration
      {"lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1", 3, 6, 0},
      {"4k2l1/9/9/9/9/9/8r/9/8K b P 1", 1, 5, 0},  // one legal move
      {"8k/9/8P/9/9/9/9/9/K8 b 2G 1", 1, 5, 0},    // mate in one
  };
  for (const auto& c : cases) {
    Options o;
    o.hash_mb = 16;
    o.threads = c.threads;
    ASSERT_TRUE(engine.set_options(o));
    engine.new_game();
    Limits limits;
    limits.depth = c.depth;
    limits.nodes = c.nodes;
    Control control;
    std::vector<Info> infos;
    const Result r =
        search(game_from(c.sfen), limits, control, [&](const Info& info) { infos.push_back(info); });
    ASSERT_FALSE(infos.empty()) << c.sfen;
    const Info& last = infos.back();
    EXPECT_EQ(last.currmove.to, 0) << c.sfen;
    EXPECT_EQ(last.bound, ScoreBound::exact) << c.sfen;
    EXPECT_GE(last.depth, 1) << c.sfen;
    ASSERT_FALSE(last.pv.empty()) << c.sfen;
    EXPECT_EQ(last.pv[0], r.best) << c.sfen;
    EXPECT_EQ(last.nodes, r.nodes) << c.sfen;
    EXPECT_EQ(last.score_cp, r.score_cp) << c.sfen;
  }
}

// A root window the score falls out of is reported as a bound at once
// (lower on a fail high, upper on a fail low), before its re-search.
TEST_F(SearchTest, RootWindowFailuresAreReportedAsBounds) {
  const Game g = game_from("ln1g5/1ks4G1/ppp4pl/3p2P1p/2P1p2P1/2b2P3/PPNPP1N1P/2G3GR1/L1S2K2L b R2SN2Pb 57");
  std::vector<Info> infos;
  search_depth(g, 10, &infos);
  int bounds = 0;
  for (std::size_t i = 0; i < infos.size(); ++i) {
    if (infos[i].bound == ScoreBound::exact) continue;
    ++bounds;
    EXPECT_GE(infos[i].depth, 4);  // the windows are narrow from depth 4 on
    EXPECT_FALSE(infos[i].pv.empty());
    // A line of the same depth follows: the re-search's.
    ASSERT_LT(i + 1, infos.size());
    EXPECT_EQ(infos[i + 1].depth, infos[i].depth);
  }
  EXPECT_GT(bounds, 0);
  EXPECT_EQ(infos.back().bound, ScoreBound::exact);
}

// Several threads share the node limit: their total stops near it.
TEST_F(SearchTest, ThreadsShareTheNodeLimitAndTheCount) {
  const Game g = start_game();
  engine.set_options(test_options(4));
  Limits limits;
  limits.nodes = 40000;
  Control control;
  const Result r = search(g, limits, control, nullptr);
  EXPECT_GE(r.nodes, 40000);
  EXPECT_LE(r.nodes, 40000 + 4 * 512);
}

// Each search counts its own nodes from zero, helpers included: after a long
// search on three threads, a small node limit is still kept, and every
// report counts no more than the search has searched.
TEST_F(SearchTest, EverySearchOfSeveralThreadsCountsItsOwnNodes) {
  const Game g = game_from("lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1");
  Options o;
  o.hash_mb = 16;
  o.threads = 3;
  ASSERT_TRUE(engine.set_options(o));
  Control control;
  Limits long_search;
  long_search.nodes = 3'000'000;
  ASSERT_GE(search(g, long_search, control, nullptr).nodes, 3'000'000);
  for (int i = 0; i < 10; ++i) {
    Limits limits;
    limits.nodes = 20000;
    std::int64_t reported = 0;
    const Result r =
        search(g, limits, control, [&](const Info& info) { reported = std::max(reported, info.nodes); });
    EXPECT_GE(r.nodes, 20000) << i;
    EXPECT_LE(r.nodes, 20000 + 3 * 512) << i;
    EXPECT_LE(reported, r.nodes) << i;
  }
}

#ifdef __linux__
int thread_count() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// A joined thread can still be listed for a moment: the kernel wakes the
// joiner before it unlists the task (and under qemu the emulator's own exit
// path runs later still). Wait for the count to settle, for a second at most.
int settled_thread_count(int expected) {
  int count = thread_count();
  for (int i = 0; i < 100 && count != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    count = thread_count();
  }
  return count;
}

// The helper threads are started when their count is set, not in a search
// (where their start would be charged to the move), and ended when it drops;
// a weaker level, searching on one thread, has none.
TEST_F(SearchTest, HelperThreadsLiveFromTheSettingOfTheirCount) {
  Options o;
  o.hash_mb = 16;
  o.threads = 2;
  ASSERT_TRUE(engine.set_options(o));
  // Counted once a thread has been started: a sanitizer starts one of its own then.
  // The least of a few readings: a thread of the previous test may still be listed.
  int least = thread_count();
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    least = std::min(least, thread_count());
  }
  const int base = least - 1;
  o.threads = 4;
  ASSERT_TRUE(engine.set_options(o));
  EXPECT_EQ(settled_thread_count(base + 3), base + 3);
  EXPECT_EQ(
      search_depth(game_from("lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1"), 5).best.to !=
          0,
      true);
  EXPECT_EQ(settled_thread_count(base + 3), base + 3);
  o.skill_level = 10;
  ASSERT_TRUE(engine.set_options(o));
  EXPECT_EQ(settled_thread_count(base), base);
  o.skill_level = MAX_SKILL_LEVEL;
  o.threads = 2;
  ASSERT_TRUE(engine.set_options(o));
  EXPECT_EQ(settled_thread_count(base + 1), base + 1);
  EXPECT_EQ(engine.options().threads, 2);
}
#endif

// Engines share nothing: two searching at once, each on its own thread,
// answer and count exactly as each does alone.
TEST_F(SearchTest, TwoEnginesSearchAtOnceAsEachAlone) {
  const Game games[] = {
      start_game(),
      game_from("ln1g5/1ks4G1/ppp4pl/3p2P1p/2P1p2P1/2b2P3/PPNPP1N1P/2G3GR1/L1S2K2L b R2SN2Pb 57"),
  };
  auto think = [](Engine& e, const Game& g) {
    e.set_options(test_options());
    e.new_game();
    Limits limits;
    limits.depth = 7;
    Control control;
    return e.search(g, limits, control, nullptr);
  };
  Engine other;
  const Result alone[] = {think(engine, games[0]), think(other, games[1])};
  Result together[2];
  std::thread first([&] { together[0] = think(engine, games[0]); });
  std::thread second([&] { together[1] = think(other, games[1]); });
  first.join();
  second.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(together[i].best, alone[i].best) << i;
    EXPECT_EQ(together[i].score_cp, alone[i].score_cp) << i;
    EXPECT_EQ(together[i].nodes, alone[i].nodes) << i;
  }
}

// The time of a move counts from when its command arrived: a go read long
// after it came answers at its first look at the clock.
TEST_F(SearchTest, TheClockRunsFromWhenTheCommandArrived) {
  const Game g = start_game();
  Limits limits;
  limits.time_left_ms[SENTE] = limits.time_left_ms[GOTE] = 0;
  limits.byoyomi_ms = 1000;
  limits.received = std::chrono::steady_clock::now() - std::chrono::seconds(5);
  Control control;
  const Result late = search(g, limits, control, nullptr);
  EXPECT_TRUE(contains(legal_moves(g), late.best));
  EXPECT_LE(late.nodes, 2048);  // the clock is read every 2048 nodes
}

// With stop raised before the search begins, it still answers a legal move.
TEST_F(SearchTest, StopEndsAnInfiniteSearch) {
  const Game g = start_game();
  Limits limits;
  limits.infinite = true;
  Control control;
  control.stop = true;
  const Result r = search(g, limits, control, nullptr);
  EXPECT_TRUE(contains(legal_moves(g), r.best));
}

TEST_F(SearchTest, OnlyMoveIsAnsweredWithoutSearching) {
  // Sente's king in check from the rook on 1g, its flight squares covered by
  // the lance on 2a: the pawn drop on 1h is the one way out.
  const Game g = game_from("4k2l1/9/9/9/9/9/8r/9/8K b P 1");
  const std::vector<Move> legal = legal_moves(g);
  ASSERT_EQ(legal.size(), 1u);
  const Result r = search_depth(g, 20);
  EXPECT_EQ(r.best, legal[0]);
  EXPECT_LE(r.nodes, 1);
}

// The kings step aside and back: one more step repeats a position.
Game shuffled(const char* sfen) {
  Game g = game_from(sfen);
  for (const char* m : {"5i4i", "5a4a", "4i5i", "4a5a"}) g.moves.push_back(usi(m));
  return g;
}

TEST_F(SearchTest, RepetitionIsADrawSoughtWhenBehindAndAvoidedWhenAhead) {
  // Gote is a rook and a bishop up: sente repeats.
  const Result behind = search_depth(shuffled("rb2k4/9/9/9/9/9/9/9/4K4 b - 1"), 5);
  EXPECT_EQ(behind.best, usi("5i4i"));
  EXPECT_GE(behind.score_cp, -100);
  EXPECT_LE(behind.score_cp, 0);
  // Sente is the one ahead: it plays on.
  const Result ahead = search_depth(shuffled("4k4/9/9/9/9/9/9/9/RB2K4 b - 1"), 5);
  EXPECT_NE(ahead.best, usi("5i4i"));
  EXPECT_GT(ahead.score_cp, 500);
}

// Gote's rook has checked on every move of the cycle; sente, far behind,
// repeats it, and the repetition counts as gote's loss.
TEST_F(SearchTest, PerpetualCheckLosesForTheChecker) {
  Game g = game_from("k8/9/4r4/9/9/9/9/9/4K4 b bg 1");
  for (const char* m : {"5i4i", "5c4c", "4i5i", "4c5c"}) g.moves.push_back(usi(m));
  const Result r = search_depth(g, 5);
  EXPECT_EQ(r.best, usi("5i4i"));
  EXPECT_GE(r.score_cp, 10000);
  EXPECT_FALSE(r.resign);
}

TEST_F(SearchTest, ResignsWhenMatedOrWithoutMoves) {
  // Checkmated: no legal move.
  const Result mated = search_depth(game_from("8k/8G/8P/9/9/9/9/9/K8 w - 1"), 3);
  EXPECT_TRUE(mated.resign);
  // Both pawn moves lose to a gold drop: the king is boxed in by the dragon.
  const Result lost = search_depth(game_from("8k/6+R2/pp7/9/9/9/9/9/K8 w G 1"), 4);
  EXPECT_TRUE(lost.resign);
  // A threshold above the score resigns a lost but unmated position.
  Options o = test_options();
  o.resign_score_cp = -500;
  engine.set_options(o);
  const Result hopeless = search_depth(game_from("rb2k4/9/9/9/9/9/9/9/4K4 b - 1"), 3);
  EXPECT_TRUE(hopeless.resign);
  o.resign_score_cp = -30000;
  engine.set_options(o);
}

}  // namespace
}  // namespace engine

namespace {

struct BudgetCase {
  const char* name;
  engine::Limits limits;
  int margin_ms;
  std::int64_t soft_ms;
  std::int64_t hard_ms;
  bool use_all_time;
  int side = SENTE;  // whose budget
};

void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.name; }

engine::Limits clock(std::int64_t btime, std::int64_t byoyomi, std::int64_t movetime = -1) {
  engine::Limits limits;
  limits.time_left_ms[SENTE] = btime;
  limits.byoyomi_ms = byoyomi;
  limits.movetime_ms = movetime;
  return limits;
}

engine::Limits fischer(std::int64_t btime, std::int64_t binc) {
  engine::Limits limits = clock(btime, 0);
  limits.increment_ms[SENTE] = binc;
  return limits;
}

// Both sides' clocks and increments, different from each other.
engine::Limits two_clocks(std::int64_t btime, std::int64_t binc, std::int64_t wtime, std::int64_t winc) {
  engine::Limits limits;
  limits.time_left_ms[SENTE] = btime;
  limits.increment_ms[SENTE] = binc;
  limits.time_left_ms[GOTE] = wtime;
  limits.increment_ms[GOTE] = winc;
  return limits;
}

engine::Limits infinite() {
  engine::Limits limits;
  limits.infinite = true;
  return limits;
}

class TimeBudgets : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(TimeBudgets, KeepTheMarginButNeverMostOfTheTime) {
  const BudgetCase& c = GetParam();
  const engine::TimeBudget budget = engine::time_budget(c.limits, c.side, c.margin_ms);
  EXPECT_EQ(budget.soft_ms, c.soft_ms);
  EXPECT_EQ(budget.hard_ms, c.hard_ms);
  EXPECT_EQ(budget.use_all_time, c.use_all_time);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, TimeBudgets,
    ::testing::Values(BudgetCase{"Movetime", clock(-1, 0, 2000), 100, 1900, 1900, true},
                      BudgetCase{"MovetimeBelowTheMargin", clock(-1, 0, 50), 100, 25, 25, true},
                      BudgetCase{"Byoyomi", clock(0, 1000), 100, 900, 900, true},
                      BudgetCase{"ByoyomiBelowTheMargin", clock(0, 100), 100, 50, 50, true},
                      BudgetCase{"MainTime", clock(60000, 0), 100, 1500, 7500, false},
                      BudgetCase{"MainTimeThenByoyomi", clock(60000, 1000), 100, 2500, 10500, false},
                      // Fischer: the increment comes after the move, never into it.
                      BudgetCase{"IncrementAboveTheClock", fischer(1000, 2000), 100, 900, 900, false},
                      BudgetCase{"Increment", fischer(60000, 1000), 100, 2500, 10500, false},
                      BudgetCase{"IncrementWithoutAClock", fischer(-1, 1000), 100, 1, 1, false},
                      // Sudden death: the margin shortens the hard limit, not the move's share.
                      BudgetCase{"SuddenDeath", clock(4000, 0), 100, 100, 500, false},
                      BudgetCase{"SuddenDeathHalfASecond", clock(500, 0), 100, 12, 61, false},
                      BudgetCase{"SuddenDeathAlmostOut", clock(150, 0), 100, 10, 37, false},
                      // Each side spends from its own clock and plans on its own increment.
                      BudgetCase{"GotesClock", two_clocks(1000, 0, 60000, 0), 100, 1500, 7500, false, GOTE},
                      BudgetCase{"GotesIncrement", two_clocks(60000, 0, 60000, 1000), 100, 2500, 10500, false, GOTE},
                      BudgetCase{"SentesBesideGotes", two_clocks(60000, 0, 5000, 3000), 100, 1500, 7500, false},
                      BudgetCase{"GoteWithoutAClock", two_clocks(60000, 0, -1, 0), 100, -1, -1, false, GOTE},
                      BudgetCase{"NoClock", engine::Limits{}, 100, -1, -1, false},
                      BudgetCase{"Infinite", infinite(), 100, -1, -1, false}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

struct StretchCase {
  const char* name;
  engine::TimeBudget budget;
  std::vector<bool> best_move_changes;  // one entry an iteration
  int score_fall_cp;                    // at the last iteration
  std::int64_t soft_ms;
};

void PrintTo(const StretchCase& c, std::ostream* out) { *out << c.name; }

class StretchedSoftLimits : public ::testing::TestWithParam<StretchCase> {};

TEST_P(StretchedSoftLimits, FollowTheSearchWithinTheHardLimit) {
  const StretchCase& c = GetParam();
  engine::Stability stability;
  for (std::size_t i = 0; i < c.best_move_changes.size(); ++i) {
    const bool last = i + 1 == c.best_move_changes.size();
    engine::note_iteration(stability, c.best_move_changes[i], 100, last ? 100 - c.score_fall_cp : 100);
  }
  EXPECT_EQ(engine::stretched_soft_ms(c.budget, stability), c.soft_ms);
}

constexpr engine::TimeBudget clock_budget{1000, 5000, false};

INSTANTIATE_TEST_SUITE_P(
    Searches, StretchedSoftLimits,
    ::testing::Values(StretchCase{"SettledBestMove", clock_budget, {false, false, false}, 0, 800},
                      StretchCase{"BestMoveJustChanged", clock_budget, {false, false, true}, 0, 1400},
                      StretchCase{"BestMoveKeepsChanging", clock_budget, {true, true, true, true}, 0, 1925},
                      StretchCase{"OldChangeFadesAway", clock_budget, {true, false, false}, 0, 950},
                      StretchCase{"ScoreFalling", clock_budget, {false, false}, 60, 960},
                      StretchCase{"ScoreCollapsing", clock_budget, {true, true, true, true}, 900, 2888},
                      StretchCase{"ScoreRising", clock_budget, {false}, -300, 800},
                      StretchCase{"NeverPastTheHardLimit", engine::TimeBudget{1000, 1200, false}, {true, true}, 100, 1200},
                      StretchCase{"ByoyomiTakesAllItHas", engine::TimeBudget{900, 900, true}, {true, true}, 100, 900},
                      StretchCase{"NoClock", engine::TimeBudget{}, {true}, 0, -1}),
    [](const ::testing::TestParamInfo<StretchCase>& info) { return std::string(info.param.name); });

}  // namespace
