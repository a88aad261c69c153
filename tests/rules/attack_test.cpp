#include "rules/attack.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "board_setup.h"

namespace {

struct AttackCase {
  const char* name;
  std::vector<Placement> pieces;
  int attacker_side;
  int target;
  int expected;
};

int attacked_by(const Position& position, int side, int square) {
  return side == SENTE ? attacked_by_sente(position, square) : attacked_by_gote(position, square);
}

const std::vector<Placement> sente_golds_around_41 = {{31, KI}, {32, KI}, {33, KI}, {40, KI},
                                                      {42, KI}, {49, KI}, {50, KI}, {51, KI}};

std::vector<Placement> with(std::vector<Placement> pieces, Placement extra) {
  pieces.push_back(extra);
  return pieces;
}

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

INSTANTIATE_TEST_SUITE_P(Cases, AttackTest, ::testing::ValuesIn(attack_cases),
                         [](const ::testing::TestParamInfo<AttackCase>& info) { return info.param.name; });

TEST(AttackTest, ContentOfTargetDoesNotMatter) {
  for (int code = -15; code <= 15; ++code) {
    if (code == 13 || code == -13) continue;
    Position position;
    set_up(position, {{32, -FU}, {41, code}});
    EXPECT_EQ(attacked_by_gote(position, 41), 32) << "code on target " << code;
  }
}

TEST(AttackTest, SquareZeroIsNeverAttacked) {
  Position position;
  set_up(position, {{1, -HI}, {1 + 9, HI}});
  EXPECT_EQ(attacked_by_gote(position, 0), 0);
  EXPECT_EQ(attacked_by_sente(position, 0), 0);
  EXPECT_EQ(attacked_by_gote(initial_position, 0), 0);
  EXPECT_EQ(attacked_by_sente(initial_position, 0), 0);
}

// The two routines mirror each other across the middle rank with colours exchanged.
TEST(AttackTest, SenteMirrorsGote) {
  auto mirror = [](int square) { return square == 0 ? 0 : square + 9 * (8 - 2 * ((square - 1) / 9)); };
  for (const AttackCase& c : attack_cases) {
    std::vector<Placement> mirrored;
    for (const Placement& p : c.pieces) mirrored.push_back({mirror(p.square), -p.code});
    Position position;
    set_up(position, mirrored);
    EXPECT_EQ(attacked_by(position, 1 - c.attacker_side, mirror(c.target)), mirror(c.expected)) << c.name;
  }
}

}  // namespace
