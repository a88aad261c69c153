// Whole games under the referee, against scripted engines: each way a game ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/match.h"

namespace match {
namespace {

std::string scripted(const std::vector<std::string>& answers) {
  std::string command = SCRIPTED_USI;
  for (const std::string& a : answers) command += " '" + a + "'";
  return command;
}

struct GameCase {
  const char* name;
  const char* position;  // the opening: "startpos" or an SFEN
  std::vector<std::string> sente, gote;  // the scripts
  const char* reason;
  const char* result;
  TimeControl::Kind kind = TimeControl::Kind::byoyomi;
  int max_plies = 320;
};

void PrintTo(const GameCase& c, std::ostream* out) { *out << c.name; }

class GameEnding : public testing::TestWithParam<GameCase> {};

TEST_P(GameEnding, EndsWithItsReason) {
  const GameCase& c = GetParam();
  MatchSettings s;
  s.a = EngineSetup{"A", scripted(c.sente), {}, false};
  s.b = EngineSetup{"B", scripted(c.gote), {}, false};
  s.time.kind = c.kind;
  s.time.byoyomi_ms = 100;
  s.time.nodes = 1000;
  s.time.no_answer_ms = 300;
  s.margin_ms[0] = s.margin_ms[1] = 200;
  s.max_plies = c.max_plies;
  Opening opening;
  opening.position = c.position;
  auto a = make_player(s.a);
  auto b = make_player(s.b);
  const std::atomic<bool> stopping{false};
  const GameResult g = play_game(s, 1, opening, *a, *b, stopping);  // game 1: A has sente
  EXPECT_EQ(g.reason, c.reason) << g.detail;
  EXPECT_EQ(g.result, c.result);
  EXPECT_EQ(g.winner, g.result == std::string("1-0") ? "A" : g.result == std::string("0-1") ? "B" : "");
}

// Sente's rook checks on files 1 and 2 while gote's king steps between 1a and 2a.
const std::vector<std::string> rook_checks = {"2h1h", "1h2h", "2h1h", "1h2h", "2h1h", "1h2h"};
const std::vector<std::string> king_steps = {"1a2a", "2a1a", "1a2a", "2a1a", "1a2a", "2a1a"};
const std::vector<std::string> rook_checks_late = {"1h2h", "2h1h", "1h2h", "2h1h", "1h2h", "2h1h"};

INSTANTIATE_TEST_SUITE_P(
    Referee, GameEnding,
    testing::Values(
        GameCase{"checkmate", "4k4/9/4P4/9/9/9/9/9/4K4 b G 1", {"G*5b"}, {}, "checkmate", "1-0"},
        // Gote's king on 1a, not in check, with every square around it covered.
        GameCase{"no_legal_move", "8k/6S2/7G1/9/9/9/9/9/4K4 w - 1", {}, {}, "no legal move", "1-0"},
        GameCase{"illegal", "startpos", {"7g7e"}, {}, "illegal move", "0-1"},
        GameCase{"not_a_move", "startpos", {"hello"}, {}, "illegal move", "0-1"},
        GameCase{"pawn_drop_mate", "kn7/1p7/9/1N7/9/9/9/9/4K4 b P 1", {"P*9b"}, {}, "pawn-drop mate", "0-1"},
        GameCase{"two_pawns", "4k4/9/9/9/9/9/4P4/9/4K4 b P 1", {"P*5e"}, {}, "two pawns on a file", "0-1"},
        GameCase{"into_check", "4k4/9/9/9/4r4/9/9/4G4/4K4 b - 1", {"5h4h"}, {}, "move into check", "0-1"},
        // The fourth time comes by the king's step: the checks before it still lose.
        GameCase{"perpetual_check_defender_repeats", "8k/9/9/9/9/9/9/7R1/4K4 b - 1", rook_checks, king_steps,
                 "perpetual check", "0-1"},
        // The fourth time would come by the check itself.
        GameCase{"perpetual_check_checker_repeats", "8k/9/9/9/9/9/9/8R/4K4 w - 1", rook_checks_late, king_steps,
                 "perpetual check", "0-1"},
        GameCase{"fourfold_repetition", "4k4/9/9/9/9/9/9/9/4K4 b - 1",
                 {"5i4i", "4i5i", "5i4i", "4i5i", "5i4i", "4i5i"}, {"5a4a", "4a5a", "5a4a", "4a5a", "5a4a", "4a5a"},
                 "fourfold repetition", "1/2-1/2"},
        // Ten pieces in the camp and 28 points (rooks and bishops 5).
        GameCase{"declaration", "GGGG1BBRR/2SSK4/9/9/9/9/9/4k4/9 b 2P 1", {"win"}, {}, "declaration", "1-0"},
        GameCase{"declaration_one_point_short", "GGGG1BBRR/2SSK4/9/9/9/9/9/4k4/9 b P 1", {"win"}, {},
                 "wrong declaration", "0-1"},
        GameCase{"resignation", "startpos", {"resign"}, {}, "resignation", "0-1"},
        GameCase{"crash", "startpos", {"7g7f"}, {"exit"}, "crash", "1-0"},
        // 100 ms of byoyomi and 200 allowed over it.
        GameCase{"time_forfeit", "startpos", {"sleep:1500:7g7f"}, {}, "time forfeit", "0-1"},
        GameCase{"no_answer", "startpos", {"silent"}, {}, "no answer", "0-1", TimeControl::Kind::nodes},
        GameCase{"max_plies", "startpos", {"7g7f"}, {"3c3d"}, "max plies", "1/2-1/2", TimeControl::Kind::byoyomi, 2}),
    [](const testing::TestParamInfo<GameCase>& info) { return std::string(info.param.name); });

TEST(Clock, TurnAsksForTheTimeLeftAndAllowsTheMargin) {
  TimeControl fischer;
  fischer.kind = TimeControl::Kind::clock;
  fischer.time_ms = 60000;
  fischer.inc_ms = 1000;
  fischer.byoyomi_ms = 0;
  const long long clocks[2] = {5000, 7000};
  const Turn t = turn_for(fischer, 100, clocks, GOTE);
  EXPECT_EQ(t.go, "go btime 5000 wtime 7000 binc 1000 winc 1000");
  EXPECT_EQ(t.limit_ms, 7100);  // gote's clock, not sente's
  // The increment is added after the move, to what is left.
  EXPECT_EQ(clock_after(fischer, 7000, 2500), 5500);
  EXPECT_EQ(clock_after(fischer, 7000, 7050), 1000);

  TimeControl byoyomi_after = fischer;
  byoyomi_after.inc_ms = 0;
  byoyomi_after.byoyomi_ms = 3000;
  const Turn b = turn_for(byoyomi_after, 100, clocks, SENTE);
  EXPECT_EQ(b.go, "go btime 5000 wtime 7000 byoyomi 3000");
  EXPECT_EQ(b.limit_ms, 8100);  // the clock, then the byoyomi
  EXPECT_EQ(clock_after(byoyomi_after, 5000, 6000), 0);

  TimeControl nodes;
  nodes.kind = TimeControl::Kind::nodes;
  nodes.nodes = 5000;
  nodes.no_answer_ms = 9000;
  const Turn n = turn_for(nodes, 100, clocks, SENTE);
  EXPECT_EQ(n.go, "go nodes 5000");
  EXPECT_LT(n.limit_ms, 0);  // no clock: only a hang loses
  EXPECT_EQ(n.wait_ms, 9000);
}

TEST(Declaration, CountsPiecesInTheCampAndPoints) {
  struct Case {
    const char* sfen;
    bool sente, gote;
  } cases[] = {
      {"GGGG1BBRR/2SSK4/9/9/9/9/9/4k4/9 b 2P 1", true, false},
      {"GGGG1BBRR/2SSK4/9/9/9/9/9/4k4/9 b P 1", false, false},    // 27 points: sente needs 28
      {"GGGG1BBRR/2SS5/9/4K4/9/9/9/4k4/9 b 2P 1", false, false},  // the king outside the camp
      {"9/4K4/9/9/9/9/9/2ss1k3/ggggbbrr1 w p 1", false, true},    // gote: 10 pieces, 27 points
      {"9/4K4/9/9/9/9/9/2ss1k3/ggggbbrr1 w - 1", false, false},   // 26 points
      {"9/4K4/9/9/9/9/9/3s1k3/ggggbbrr1 w 2p 1", false, false},   // 9 pieces in the camp
      {"9/4K4/9/9/9/9/4S4/2ss1k3/ggggbbrr1 w p 1", false, false},  // gote's king in check
  };
  for (const Case& c : cases) {
    Referee r;
    std::string error;
    ASSERT_TRUE(r.setup(c.sfen, error)) << error;
    EXPECT_EQ(can_declare(r.position(), SENTE), c.sente) << "sente: " << c.sfen;
    EXPECT_EQ(can_declare(r.position(), GOTE), c.gote) << "gote: " << c.sfen;
  }
}

TEST(Referee, RejectsBadOpenings) {
  Referee r;
  std::string error;
  EXPECT_FALSE(r.setup("nonsense b - 1", error));
  ASSERT_TRUE(r.setup("startpos", error));
  EXPECT_TRUE(r.play_opening_move("7g7f", error));
  EXPECT_FALSE(r.play_opening_move("7f7e", error));  // gote to move
  EXPECT_EQ(r.moves(), std::vector<std::string>{"7g7f"});
  EXPECT_EQ(r.sfen(), "lnsgkgsnl/1r5b1/ppppppppp/9/9/2P6/PP1PPPPPP/1B5R1/LNSGKGSNL w - 2");
}

}  // namespace
}  // namespace match
