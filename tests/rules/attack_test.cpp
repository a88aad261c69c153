/*
 * Exercises the routines that name the square of a piece attacking a given square, or give 0 when
 * there is none. A table of small boards fixes which attacker is named when several qualify, and
 * the same table, reflected with colours exchanged, checks the other side's routine. The move
 * generators then serve as a second yardstick: on known and random boards one shared helper
 * compares both sides on all 81 squares. Squares count along the ranks, so 41 is rank 5, file 5,
 * and gote's pieces advance towards higher numbers.
 */
#include "rules/attack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <vector>

#include "rules/movegen.h"
#include "rules/notation.h"
#include "support/board_setup.h"
#include "support/known_positions.h"

namespace {

// Positive codes are sente's pieces, negative ones gote's. Consecutive numbers need not be
// neighbours: 9 ends rank 1 and 10 begins rank 2, so a rook on 9 must not attack 10.
struct AttackCase {
  const char* name;
  std::vector<Placement> pieces;
  int attacker_side;
  int target;
  // Square of the attacker, 0 for none. Among several the order of search decides: a gote knight
  // on 22 is named before a gold on 40, but a silver on 31 comes before the knight.
  int expected;
};

int attacked_by(const Position& position, int side, int square) {
  return side == SENTE ? attacked_by_sente(position, square) : attacked_by_gote(position, square);
}

// All eight neighbours of 41 are filled, so only a jump gets through: gote's knight on 22 lands on
// 22 + 19 = 41.
const std::vector<Placement> sente_golds_around_41 = {{31, KI}, {32, KI}, {33, KI}, {40, KI},
                                                      {42, KI}, {49, KI}, {50, KI}, {51, KI}};

// T is square 41 unless the case names another.
const AttackCase attack_cases[] = {
    {"GotePawnAhead", {{32, -FU}}, GOTE, 41, 32},
    {"GotePawnBehind", {{50, -FU}}, GOTE, 41, 0},
    {"GotePawnTwoAway", {{23, -FU}}, GOTE, 41, 0},
    {"GoteLanceSlides", {{5, -KY}}, GOTE, 41, 5},
    {"GoteLanceBlockedNear", {{5, -KY}, {32, FU}}, GOTE, 41, 0},
    {"GoteLanceBlockedMiddle", {{5, -KY}, {23, -GI}}, GOTE, 41, 0},
    {"GoteLanceBlockedFar", {{5, -KY}, {14, FU}}, GOTE, 41, 0},
    {"GoteLanceBlockedByOwnBishop", {{5, -KY}, {32, -KA}}, GOTE, 41, 0},
    {"GoteRookStraightBack", {{77, -HI}}, GOTE, 41, 77},
    {"GoteSilverDiagonalBack", {{51, -GI}}, GOTE, 41, 51},
    {"GoteGoldNoDiagonalBack", {{51, -KI}}, GOTE, 41, 0},
    {"GoteGoldDiagonalForward", {{31, -KI}}, GOTE, 41, 31},
    {"GoteKnightJumpsOverRing", with(sente_golds_around_41, {22, -KE}), GOTE, 41, 22},
    {"GotePromotedKnightNoJump", {{24, -NK}}, GOTE, 41, 0},
    {"SenteKnightTowardFile1", {{58, KE}}, SENTE, 41, 58},
    {"SenteKnightTowardFile9", {{60, KE}}, SENTE, 41, 60},
    {"SenteKnightBackwardNoJump", {{24, KE}}, SENTE, 41, 0},
    {"GoteDragonAdjacent", {{40, -RY}}, GOTE, 41, 40},
    {"GoteDragonSlidesSideways", {{38, -RY}}, GOTE, 41, 38},
    {"GoteHorseAdjacent", {{40, -UM}}, GOTE, 41, 40},
    {"GoteHorseNoSideSlide", {{39, -UM}}, GOTE, 41, 0},
    {"NoWrapRookRank1ToFile1", {{9, -HI}}, GOTE, 10, 0},
    {"NoWrapBishopFile9ToFile1", {{18, -KA}}, GOTE, 10, 0},
    {"NoWrapGoteKnight", {{10, -KE}}, GOTE, 27, 0},
    {"NoWrapSenteKnight", {{72, KE}}, SENTE, 55, 0},
    {"NoWrapGoteKnightFromFile9", {{9, -KE}}, GOTE, 28, 0},
    {"NoWrapSenteKnightFromFile9", {{63, KE}}, SENTE, 46, 0},
    {"NoWrapSenteKnightFromFile1", {{73, KE}}, SENTE, 54, 0},
    {"GoteKingNextSquare", {{5, -OU}}, GOTE, 14, 5},
    {"GoteKingTwoAway", {{5, -OU}}, GOTE, 23, 0},
    {"PawnBeforeGold", {{32, -FU}, {40, -KI}}, GOTE, 41, 32},
    {"DiagonalTowardFile1BeforeKnight", {{22, -KE}, {31, -GI}}, GOTE, 41, 31},
    {"KnightBeforeSideways", {{22, -KE}, {40, -KI}}, GOTE, 41, 22},
    {"SenteDiagonalTowardFile1First", {{49, GI}, {51, GI}}, SENTE, 41, 49},
    {"GoteDiagonalTowardFile1First", {{31, -GI}, {33, -GI}}, GOTE, 41, 31},
    {"CornerRookAlongRank", {{2, -HI}}, GOTE, 1, 2},
    {"CornerRookAlongFile", {{10, -HI}}, GOTE, 1, 10},
    {"CornerSenteRookFromRank8", {{72, HI}}, SENTE, 81, 72},
    {"SentePawnAhead", {{50, FU}}, SENTE, 41, 50},
    {"SenteLanceSlides", {{77, KY}}, SENTE, 41, 77},
    {"SenteLanceNotBackward", {{5, KY}}, SENTE, 41, 0},
    {"OtherSideDoesNotCount", {{32, FU}}, GOTE, 41, 0},
    {"OpponentPieceStopsSlide", {{77, -HI}, {59, GI}}, GOTE, 41, 0},
};

void PrintTo(const AttackCase& c, std::ostream* out) { *out << c.name; }

class AttackTest : public ::testing::TestWithParam<AttackCase> {};

TEST_P(AttackTest, NamesTheFirstAttackerInOrder) {
  const AttackCase& c = GetParam();
  Position position;
  set_up(position, c.pieces);
  EXPECT_EQ(attacked_by(position, c.attacker_side, c.target), c.expected);
}

// GoogleTest accepts only unique names made of letters, digits and underscores here, which binds
// the name of a new case.
INSTANTIATE_TEST_SUITE_P(Cases, AttackTest, ::testing::ValuesIn(attack_cases),
                         [](const ::testing::TestParamInfo<AttackCase>& info) { return info.param.name; });

TEST(AttackTest, ContentOfTargetDoesNotMatter) {
  for (int code = -15; code <= 15; ++code) {
    // Code 0 is tried too and leaves the target empty.
    if (code == 13 || code == -13) continue;
    Position position;
    set_up(position, {{32, -FU}, {41, code}});
    EXPECT_EQ(attacked_by_gote(position, 41), 32) << "code on target " << code;
  }
}

TEST(AttackTest, SquareZeroIsNeverAttacked) {
  Position position;
  // Square 0 is off the board, yet set_up leaves a king byte at 0 when that side has no king, so 0
  // can turn up as a target.
  set_up(position, {{1, -HI}, {1 + 9, HI}});
  EXPECT_EQ(attacked_by_gote(position, 0), 0);
  EXPECT_EQ(attacked_by_sente(position, 0), 0);
  EXPECT_EQ(attacked_by_gote(initial_position, 0), 0);
  EXPECT_EQ(attacked_by_sente(initial_position, 0), 0);
}

// The two routines mirror each other across the middle rank with colours exchanged.
TEST(AttackTest, SenteMirrorsGote) {
  for (const AttackCase& c : attack_cases) {
    Position position;
    set_up(position, mirrored(c.pieces));
    // An expected 0 is reflected too, so mirror must leave 0 as it is. Files are kept: 32 becomes
    // 50, and of two diagonal attackers the one towards file 1 still comes first.
    EXPECT_EQ(attacked_by(position, 1 - c.attacker_side, mirror(c.target)), mirror(c.expected)) << c.name;
  }
}

// On every square of varied positions the attack tests agree with the move
// generators: a side attacks a square exactly when one of its board moves can
// go there, and the square named holds a piece with such a move.
void expect_agreement(const Position& position, const char* label) {
  static int from[MAX_MOVES], to[MAX_MOVES], promote[MAX_MOVES];
  for (int side : {SENTE, GOTE}) {
    for (int t = 1; t <= 81; ++t) {
      Position emptied;
      std::copy(position, position + 100, emptied);
      emptied[t] = 0;  // so that the generator lists moves onto t whatever stood there
      const int n = side == SENTE ? gen_sente_moves(emptied, from, to, promote)
                                  : gen_gote_moves(emptied, from, to, promote);
      bool reachable = false;
      // Drops onto the emptied square may be listed as well, but a drop is no attack, so origins
      // from DROP_BASE up don't count.
      for (int i = 0; i < n; ++i) reachable |= from[i] < DROP_BASE && to[i] == t;
      const int attacker = attacked_by(position, side, t);
      // Emptying t must not change the answer; otherwise the comparison with the generator would
      // say nothing about the real board.
      ASSERT_EQ(attacker, attacked_by(emptied, side, t)) << label << " square " << t;
      EXPECT_EQ(attacker != 0, reachable) << label << " side " << side << " square " << t;
      if (attacker != 0) {
        bool named_piece_moves_there = false;
        // A right yes or no could still come with the wrong square, so the named piece itself must
        // have a move to t.
        for (int i = 0; i < n; ++i) named_piece_moves_there |= from[i] == attacker && to[i] == t;
        EXPECT_TRUE(named_piece_moves_there) << label << " side " << side << " square " << t;
      }
    }
  }
}

TEST(AttackAgreement, PublishedPositions) {
  for (const char* sfen : known_sfens) {
    Position position;
    int side = 0, move_number = 0;
    ASSERT_EQ(parse_sfen(sfen, position, side, move_number), PARSE_OK) << sfen;
    expect_agreement(position, sfen);
  }
}

TEST(AttackAgreement, RandomBoards) {
  std::mt19937 rng(20091110);
  const int codes[] = {FU, KY, KE, GI, KI, KA, HI, OU, TO, NY, NK, NG, UM, RY};
  for (int round = 0; round < 200; ++round) {
    Position position;
    set_up(position, {});
    // Between 4 and 33 attempts; fewer pieces may stand in the end, since some are skipped and a
    // later one can overwrite an earlier one.
    const int pieces = 4 + static_cast<int>(rng() % 30);
    for (int k = 0; k < pieces; ++k) {
      const int square = 1 + static_cast<int>(rng() % 81);
      const int code = codes[rng() % 14];
      const bool sente = rng() % 2 == 0;
      const int rank = (square - 1) / 9 + 1;
      // Square 5 is on rank 1, which gives 1 for sente and 9 for gote.
      const int last = sente ? rank : 10 - rank;  // 1 on the side's last rank
      // A pawn or lance here, or a knight on the last two ranks, could never move again, so it is
      // not placed.
      if ((code == FU || code == KY) && last == 1) continue;
      if (code == KE && last <= 2) continue;
      // Written straight to the board, so the king bytes stay 0 even when a king is placed, and a
      // side may hold several kings.
      position[square] = static_cast<std::int8_t>(sente ? code : -code);
    }
    expect_agreement(position, "random board");
  }
}

}  // namespace
