// The evaluation: the same for either colour, and the sliders' reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>

#include "engine/attacks.h"
#include "engine/board.h"
#include "engine/eval/eval.h"
#include "engine/eval/eval_king_tables.h"
#include "engine/eval/eval_weights.h"
#include "engine/movegen.h"
#include "support/sfen_position.h"

namespace engine {
namespace {

Board board_of(const Position& position, int side) {
  Board b;
  set_board(b, position, side);
  return b;
}

// The board turned round with the colours, hands and the move exchanged.
Board colour_flipped(const Board& b) {
  Position p;
  to_position(b, p);
  Position f{};
  for (int s = 1; s <= 81; ++s) f[82 - s] = static_cast<std::int8_t>(-p[s]);
  for (int k = 1; k <= 7; ++k) {
    f[SENTE_HAND + k] = p[GOTE_HAND + k];
    f[GOTE_HAND + k] = p[SENTE_HAND + k];
  }
  f[SENTE_KING] = static_cast<std::int8_t>(p[GOTE_KING] != 0 ? 82 - p[GOTE_KING] : 0);
  f[GOTE_KING] = static_cast<std::int8_t>(p[SENTE_KING] != 0 ? 82 - p[SENTE_KING] : 0);
  return board_of(f, b.side ^ 1);
}

// Every term is written from one side's view; a direction or sign slip in any
// of them shows as a difference between a position and its colour image.
TEST(Evaluation, ColourImageScoresTheSameAlongRandomGames) {
  std::mt19937 random(20261220);
  int positions = 0;
  for (int game = 0; game < 20; ++game) {
    Board b = board_of(initial_position, SENTE);
    for (int ply = 0; ply < 160; ++ply) {
      ASSERT_EQ(evaluate(b), evaluate(colour_flipped(b))) << "game " << game << " ply " << ply;
      ++positions;
      MoveList list;
      generate_legal(b, list);
      if (list.count == 0) break;
      Undo u;
      make_move(b, list.moves[random() % static_cast<unsigned>(list.count)], u);
    }
  }
  EXPECT_GT(positions, 1000);
}

// The search's evaluation reads the attacks next to each king from tables of
// steps and from its sliders' lines; the reference form tests each square with
// attacked(). Every piece on every square near a king, and every slider with
// a blocker on every square, must give both the same score.
TEST(Evaluation, KingZoneAttacksAgreeWithTheReferenceForEveryPiece) {
  const int kings[][2] = {{1, 81}, {41, 5}, {77, 13}, {9, 73}, {50, 32}};
  const int sliders[] = {KY, KA, HI, UM, RY};
  int compared = 0;
  auto compare = [&](const Position& p) {
    for (int side = SENTE; side <= GOTE; ++side) {
      const Board b = board_of(p, side);
      ASSERT_EQ(evaluate(b), evaluate_with(default_weights, b));
      ++compared;
    }
  };
  for (const auto& k : kings) {
    Position p{};
    p[k[0]] = OU;
    p[k[1]] = -OU;
    p[SENTE_KING] = static_cast<std::int8_t>(k[0]);
    p[GOTE_KING] = static_cast<std::int8_t>(k[1]);
    for (int code = -RY; code <= RY; ++code) {
      if (code == 0 || code == OU || code == -OU || code == 13 || code == -13) continue;
      for (int s = 1; s <= 81; ++s) {
        if (p[s] != 0) continue;
        p[s] = static_cast<std::int8_t>(code);
        ASSERT_NO_FATAL_FAILURE(compare(p)) << "piece " << code << " on " << s;
        const bool slides = std::find(std::begin(sliders), std::end(sliders), std::abs(code)) != std::end(sliders);
        for (int blocker = 1; slides && blocker <= 81; ++blocker) {
          if (p[blocker] != 0) continue;
          p[blocker] = static_cast<std::int8_t>(blocker % 2 == 0 ? FU : -FU);
          ASSERT_NO_FATAL_FAILURE(compare(p)) << "piece " << code << " on " << s << ", blocker on " << blocker;
          p[blocker] = 0;
        }
        p[s] = 0;
      }
    }
  }
  EXPECT_GT(compared, 100000);
}

// Only the mobility weights set, and no kings, so no other term speaks.
int mobility_only(const char* sfen) {
  EvalWeights w{};
  w.mobility[KY] = 1;
  w.mobility[KA] = w.mobility[UM] = 10;
  w.mobility[HI] = w.mobility[RY] = 100;
  const SfenPosition s = from_sfen(sfen);
  return evaluate_with(w, board_of(s.position, s.side));
}

TEST(Evaluation, SlidersCountTheSquaresTheyReachFromTheirTypicalReach) {
  struct Case {
    const char* sfen;
    int expected;
    const char* why;
  };
  const Case cases[] = {
      {"9/9/9/9/4R4/9/9/9/9 b - 1", 100 * (16 - 8), "a rook in the centre reaches 16 squares"},
      {"9/9/9/4P4/4R4/9/9/9/9 b - 1", 100 * (12 - 8), "its own pawn closes a line"},
      {"9/9/9/4p4/4R4/9/9/9/9 b - 1", 100 * (13 - 8) - 0, "an enemy piece is reached"},
      {"9/9/9/9/4+R4/9/9/9/9 b - 1", 100 * (16 - 8), "a dragon counts its lines alike"},
      {"9/9/9/9/4B4/9/9/9/9 b - 1", 10 * (16 - 7), "a bishop in the centre reaches 16 squares"},
      {"9/9/9/9/9/9/9/9/4L4 b - 1", 1 * (8 - 2), "a lance counts forward only"},
      {"4l4/9/9/9/9/9/9/9/9 b - 1", -1 * (8 - 2), "gote's lance runs the other way"},
      {"9/9/9/9/4r4/9/9/9/9 w - 1", 100 * (16 - 8), "from the side to move's view"},
  };
  for (const Case& c : cases) EXPECT_EQ(mobility_only(c.sfen), c.expected) << c.sfen << ": " << c.why;
}

TEST(Evaluation, SlidersReachingTheSquaresAroundTheEnemyKing) {
  EvalWeights w{};
  w.slider_king_zone = 1;
  auto zone = [&](const char* sfen) {
    const SfenPosition s = from_sfen(sfen);
    const Board b = board_of(s.position, s.side);
    const int sente_view = s.side == SENTE ? evaluate_with(w, b) : -evaluate_with(w, b);
    return sente_view - king_table_score(default_king_tables, b);
  };
  // Gote is to move wherever the slider gives check, so that the position is legal.
  EXPECT_EQ(zone("4k4/9/9/9/9/9/9/9/4R4 w - 1"), 2) << "5b, and the king's own square";
  EXPECT_EQ(zone("4k4/9/9/9/9/9/9/9/R8 b - 1"), 0) << "the rook's lines miss the king";
  EXPECT_EQ(zone("4k4/9/9/9/9/9/9/9/3B5 b - 1"), 0);
  EXPECT_EQ(zone("4k4/9/9/9/B8/9/9/9/9 w - 1"), 2) << "the diagonal from 9e passes 6b and ends on the king";
}

// Only the threat weights set, and no kings: the side to move's largest loss
// counts in full, its second at half.
TEST(Evaluation, TheSideToMovesThreatenedPieces) {
  EvalWeights w{};
  w.threat_worst = 100;
  w.threat_second = 50;
  auto threats = [&](const char* sfen) {
    const SfenPosition s = from_sfen(sfen);
    return evaluate_with(w, board_of(s.position, s.side));
  };
  EXPECT_EQ(threats("9/9/9/4p4/4R4/9/9/9/9 b - 1"), -piece_value(HI)) << "a rook hanging to a pawn";
  EXPECT_EQ(threats("9/9/9/4p4/4R4/4G4/9/9/9 b - 1"), -(piece_value(HI) - piece_value(FU)))
      << "defended, it still loses the exchange for a pawn";
  EXPECT_EQ(threats("9/9/9/4p4/4R4/9/9/9/9 w - 1"), 0) << "gote to move: its pawn is the one to act";
  EXPECT_EQ(threats("9/9/9/4g4/4G4/9/9/9/9 b - 1"), -piece_value(KI)) << "golds face to face: whoever moves takes";
  EXPECT_EQ(threats("9/9/9/4p4/4R4/7p1/7B1/9/9 b - 1"), -(piece_value(HI) + piece_value(KA) / 2))
      << "two pieces hanging: the rook, and half the bishop";
  EXPECT_EQ(threats("9/9/9/4p4/4S4/9/9/9/9 b - 1"), 0) << "silvers, pawns and the like are left to the search";
}

// Only hand values and the knee set, and no kings: the side to move's view of
// material alone, whole up to the knee and at the slope beyond it.
TEST(Evaluation, MaterialPastTheKneeCountsAtTheSlope) {
  struct Case {
    const char* sfen;
    int knee;
    int expected;
    const char* why;
  };
  const Case cases[] = {
      {"9/9/9/9/9/9/9/9/9 b P 1", 800, 100, "inside the knee: whole"},
      {"9/9/9/9/9/9/9/9/9 b R 1", 800, 800 + 200 / 2, "a rook past the knee: half of the rest"},
      {"9/9/9/9/9/9/9/9/9 b 2R 1", 800, 800 + 1200 / 2, "two rooks"},
      {"9/9/9/9/9/9/9/9/9 b r 1", 800, -(800 + 200 / 2), "behind by as much: the same, negated"},
      {"9/9/9/9/9/9/9/9/9 w R 1", 800, -(800 + 200 / 2), "from the side to move's view"},
      {"9/9/9/9/9/9/9/9/9 b Rr 1", 800, 0, "even"},
      {"9/9/9/9/9/9/9/9/9 b 2R 1", 0, 2000, "no knee: all of it"},
  };
  for (const Case& c : cases) {
    EvalWeights w{};
    w.hand[FU] = 100;
    w.hand[HI] = 1000;
    w.material_knee = c.knee;
    w.material_slope = 50;
    const SfenPosition s = from_sfen(c.sfen);
    EXPECT_EQ(evaluate_with(w, board_of(s.position, s.side)), c.expected) << c.sfen << ": " << c.why;
  }
}

}  // namespace
}  // namespace engine
