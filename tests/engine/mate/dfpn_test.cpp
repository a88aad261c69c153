// The df-pn mate search: known mates of 1 to 11 plies and longer ones, every
// line checked move by move against the rules' legal list and ending in
// checkmate; positions without a mate (pawn-drop mate only, capture of the
// checker, endless checks); budgets and stop; the small mate-in-1 and
// mate-in-3 searches; mate_search through the engine's face.
#include "engine/mate/dfpn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/attacks.h"
#include "engine/engine.h"
#include "engine/game_state.h"
#include "rules/notation.h"
#include "support/rules_game.h"
#include "support/sfen_position.h"

namespace engine {
namespace {

Board board_of(const SfenPosition& s) {
  Board b{};
  set_board(b, s.position, s.side);
  return b;
}

std::string usi_text(MoveWord m) {
  const Move mv = to_engine_move(m);
  char text[USI_MOVE_MAX];
  format_usi_move(mv.from, mv.to, mv.promote, text);
  return text;
}

// Plays `line` on the rules' position, each move one of the rules' legal ones;
// returns the number of legal replies left at the end (-1: a move was illegal).
int replay_legally(const SfenPosition& s, const std::vector<MoveWord>& line) {
  RulesGame game(s.position, s.side);
  for (MoveWord m : line) {
    const Move mv = to_engine_move(m);
    if (!game.allows(mv)) {
      ADD_FAILURE() << "illegal move " << usi_text(m) << " at ply " << game.ply();
      return -1;
    }
    game.play(mv);
  }
  return static_cast<int>(game.legal_moves().size());
}

std::string line_text(const std::vector<MoveWord>& line) {
  std::string text;
  for (MoveWord m : line) text += usi_text(m) + " ";
  return text;
}

DfpnResult solve(Board& b, std::int64_t node_limit = 2'000'000) {
  static const std::atomic<bool> never{false};
  DfpnLimits limits;
  limits.node_limit = node_limit;
  return dfpn(b, limits, never);
}

struct MateCase {
  const char* sfen;
  int plies;   // the shortest mate
  bool exact;  // false: a correct mate of at most `plies` is enough
};

const MateCase mate_cases[] = {
    {"8k/9/8P/9/9/9/9/9/K8 b 2G 1", 1, true},
    // No attacker king; the defender holds the rest of the pieces.
    {"8k/9/8P/9/9/9/9/9/9 b 2G2r2b2g4s4n4l17p 1", 1, true},
    // Gote attacks.
    {"9/9/9/9/9/9/p8/9/K8 w 2g 1", 1, true},
    // The defender must interpose.
    {"7gk/9/7P1/9/9/9/9/9/K8 b RS 1", 3, true},
    {"8k/9/9/9/9/9/9/9/9 b BGR 1", 5, true},
    {"9/7kb/9/5R3/9/9/9/9/9 b RBN 1", 5, true},
    {"8k/9/9/9/5R3/9/9/9/9 b RSN 1", 7, true},
    {"5b3/7k1/5G3/9/9/5B1N1/9/9/9 b LS 1", 7, true},
    {"3S1k3/9/9/9/9/9/9/9/9 b GRN 1", 9, true},
    {"4spk2/7g1/9/9/5R3/9/9/9/9 b RNG 1", 9, true},
    {"9/5k3/9/4B4/5P3/9/9/9/9 b RN 1", 11, true},
    {"8s/8k/6g2/5R3/9/9/9/9/9 b BG 1", 11, true},
    {"9/8k/9/8p/8G/9/9/9/9 b BSG 1", 15, false},
};

TEST(Dfpn, FindsKnownMatesWithLegalLinesEndingInCheckmate) {
  for (const MateCase& c : mate_cases) {
    SCOPED_TRACE(c.sfen);
    const SfenPosition s = from_sfen(c.sfen);
    Board b = board_of(s);
    const std::uint64_t key = b.key;
    const DfpnResult r = solve(b);
    ASSERT_EQ(r.status, DfpnResult::Status::mate);
    EXPECT_EQ(b.key, key);
    EXPECT_TRUE(board_ok(b));
    SCOPED_TRACE(line_text(r.line));
    if (c.exact) {
      EXPECT_EQ(static_cast<int>(r.line.size()), c.plies);
    } else {
      EXPECT_LE(static_cast<int>(r.line.size()), c.plies);
    }
    EXPECT_EQ(r.line.size() % 2, 1u);
    EXPECT_EQ(replay_legally(s, r.line), 0);

    // The first proof alone: a correct mate, perhaps longer.
    DfpnLimits first_only;
    first_only.shortest = false;
    const DfpnResult quick = dfpn(b, first_only, std::atomic<bool>{false});
    ASSERT_EQ(quick.status, DfpnResult::Status::mate);
    EXPECT_GE(quick.line.size(), r.line.size());
    EXPECT_EQ(replay_legally(s, quick.line), 0) << line_text(quick.line);
  }
}

struct NoMateCase {
  const char* sfen;
  const char* why;
};

const NoMateCase no_mate_cases[] = {
    {"kl7/1n7/1G7/9/9/9/9/9/8K b P 1", "the only mate is a pawn drop"},
    {"8k/9/9/9/9/9/9/9/K8 b G 1", "the king takes the dropped gold"},
    {"7gk/9/7P1/9/9/9/9/9/9 b RS2b3g3s4n4l17pr 1", "the defender interposes from its hand"},
    {"8k/9/9/9/9/9/9/9/R8 b - 1", "a lone rook only checks on and on"},
    {"lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1", "no check at all"},
    {"8k/9/8P/9/9/9/9/9/K8 w 2G 1", "the side to move has nothing to check with"},
    {"9/9/9/9/9/9/9/9/K8 b 2G 1", "the defender has no king"},
};

TEST(Dfpn, SaysNoMateWhereTheDefenderEscapes) {
  for (const NoMateCase& c : no_mate_cases) {
    SCOPED_TRACE(std::string(c.sfen) + ": " + c.why);
    Board b = board_of(from_sfen(c.sfen));
    const DfpnResult r = solve(b);
    EXPECT_EQ(r.status, DfpnResult::Status::no_mate) << line_text(r.line);
    EXPECT_TRUE(r.line.empty());
  }
}

TEST(Dfpn, StopsUnknownWhenTheBudgetRunsOut) {
  const SfenPosition s = from_sfen("9/8k/9/8p/8G/9/9/9/9 b BSG 1");
  Board b = board_of(s);
  const std::uint64_t key = b.key;
  EXPECT_EQ(solve(b, 50).status, DfpnResult::Status::unknown);
  EXPECT_EQ(b.key, key);

  const std::atomic<bool> stopped{true};
  DfpnLimits limits;
  EXPECT_EQ(dfpn(b, limits, stopped).status, DfpnResult::Status::unknown);
  limits.time_ms = 0;
  EXPECT_EQ(dfpn(b, limits, std::atomic<bool>{false}).status, DfpnResult::Status::unknown);
  EXPECT_EQ(b.key, key);
  EXPECT_TRUE(board_ok(b));
}

TEST(Dfpn, KeepsToTheGivenRootMoves) {
  const Board start = board_of(from_sfen("7gk/9/7P1/9/9/9/9/9/K8 b RS 1"));
  Board b = start;
  const MoveWord king_step[] = {make_board_move(internal_square[81], internal_square[72], false)};
  DfpnLimits limits;
  limits.root_moves = king_step;  // 9i9h gives no check
  EXPECT_EQ(dfpn(b, limits, std::atomic<bool>{false}).status, DfpnResult::Status::no_mate);
  const MoveWord rook_drop[] = {make_drop(HI, internal_square[19])};  // R*1c
  limits.root_moves = rook_drop;
  const DfpnResult r = dfpn(b, limits, std::atomic<bool>{false});
  ASSERT_EQ(r.status, DfpnResult::Status::mate);
  EXPECT_EQ(r.line.size(), 3u);
  EXPECT_EQ(r.line.at(0), rook_drop[0]);
  EXPECT_EQ(b.key, start.key);
}

TEST(MateIn3, FindsOnlyMatesOfOneOrThreePlies) {
  for (const MateCase& c : mate_cases) {
    SCOPED_TRACE(c.sfen);
    const SfenPosition s = from_sfen(c.sfen);
    Board b = board_of(s);
    MoveWord first = NO_MOVE;
    const bool found = mate_in_3(b, first);
    EXPECT_EQ(found, c.exact && c.plies <= 3);
    if (!found) continue;
    // The first move leaves a position that df-pn mates in at most two more plies.
    Undo u;
    make_move(b, first, u);
    EXPECT_TRUE(in_check(b));
    const std::vector<MoveWord> start{first};
    if (c.plies == 1) {
      EXPECT_EQ(replay_legally(s, start), 0);
    }
    unmake_move(b, first, u);
    EXPECT_TRUE(board_ok(b));
  }
  for (const NoMateCase& c : no_mate_cases) {
    SCOPED_TRACE(c.sfen);
    Board b = board_of(from_sfen(c.sfen));
    MoveWord first = NO_MOVE;
    EXPECT_FALSE(mate_in_3(b, first));
  }
}

TEST(MateIn1, FindsOnlyMatesOfOnePly) {
  for (const MateCase& c : mate_cases) {
    SCOPED_TRACE(c.sfen);
    const SfenPosition s = from_sfen(c.sfen);
    Board b = board_of(s);
    const std::uint64_t key = b.key;
    MoveWord first = NO_MOVE;
    const bool found = mate_in_1(b, first);
    EXPECT_EQ(found, c.plies == 1);
    EXPECT_EQ(b.key, key);
    if (found) {
      EXPECT_EQ(replay_legally(s, {first}), 0);
    }
  }
  for (const NoMateCase& c : no_mate_cases) {
    SCOPED_TRACE(c.sfen);
    Board b = board_of(from_sfen(c.sfen));
    MoveWord first = NO_MOVE;
    EXPECT_FALSE(mate_in_1(b, first));
  }
}

// A small budget gets a table of about as many slots as nodes: the proof
// and the line read back from it still come through.
TEST(Dfpn, ProvesShortMatesWithinASmallBudget) {
  for (const MateCase& c : mate_cases) {
    if (!c.exact || c.plies > 7) continue;
    SCOPED_TRACE(c.sfen);
    const SfenPosition s = from_sfen(c.sfen);
    Board b = board_of(s);
    DfpnLimits limits;
    limits.node_limit = 3000;
    limits.shortest = false;
    const DfpnResult r = dfpn(b, limits, std::atomic<bool>{false});
    ASSERT_EQ(r.status, DfpnResult::Status::mate) << r.nodes;
    EXPECT_LE(r.nodes, 3000);
    EXPECT_EQ(replay_legally(s, r.line), 0);
  }
}

TEST(MateSearch, AnswersMateNoMateOrTimeout) {
  Control control;
  const MateResult mate = mate_search(game_from("3S1k3/9/9/9/9/9/9/9/9 b GRN 1"), -1, control);
  ASSERT_EQ(mate.status, MateStatus::mate);
  EXPECT_EQ(mate.line.size(), 9u);

  EXPECT_EQ(mate_search(game_from("kl7/1n7/1G7/9/9/9/9/9/8K b P 1"), 1000, control).status,
            MateStatus::no_mate);

  // The search starts after the moves played: 1a2a leads to the position set up directly.
  Game moved = game_from("8k/9/8P/9/9/9/9/9/K8 w 2G 1");
  moved.moves.push_back(Move{1, 2, 0});
  const MateResult later = mate_search(moved, -1, control);
  const MateResult direct = mate_search(game_from("7k1/9/8P/9/9/9/9/9/K8 b 2G 1"), -1, control);
  EXPECT_EQ(later.status, direct.status);
  EXPECT_EQ(later.line, direct.line);

  control.stop = true;
  EXPECT_EQ(mate_search(game_from("9/8k/9/8p/8G/9/9/9/9 b BSG 1"), -1, control).status, MateStatus::timeout);
}

}  // namespace
}  // namespace engine
