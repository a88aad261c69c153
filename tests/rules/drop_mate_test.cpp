#include "rules/drop_mate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "support/board_setup.h"

namespace {

// Every case is written for sente dropping on `square` in front of the gote
// king; the same case reflected across the middle rank is run for gote.
struct DropCase {
  const char* name;
  std::vector<Placement> pieces;
  int square;
  int expected;
};

// Gote's king on 5-2, its own pieces beside it and diagonally behind it; a
// gold on 5-4 will hold a pawn on 5-3 and covers 4-3 and 6-3. Only 5-1,
// straight behind the king, is left.
const std::vector<Placement> only_5_1_open = {{sq(5, 2), -OU}, {sq(4, 1), -KY}, {sq(6, 1), -KY},
                                              {sq(4, 2), -FU}, {sq(6, 2), -FU}, {sq(5, 4), KI}};

const DropCase drop_cases[] = {
    {"NoKingInFront", {{sq(5, 1), -OU}, {sq(5, 4), KI}, {sq(4, 1), -KY}, {sq(6, 1), -KY}}, sq(5, 3), 0},
    {"NoKingAtAll", {{sq(5, 3), KI}, {sq(1, 9), OU}}, sq(5, 2), 0},
    {"UndefendedPawnKingTakes",
     {{sq(5, 1), -OU}, {sq(4, 1), -KY}, {sq(6, 1), -KY}, {sq(4, 2), -FU}, {sq(6, 2), -FU}},
     sq(5, 2),
     0},
    {"DefendedPawnNoCapturerMates",
     {{sq(5, 1), -OU}, {sq(4, 1), -KY}, {sq(6, 1), -KY}, {sq(4, 2), -FU}, {sq(6, 2), -FU}, {sq(5, 3), KI}},
     sq(5, 2),
     -1},
    {"DefendedPawnGoldTakes",
     {{sq(5, 1), -OU}, {sq(4, 1), -KY}, {sq(6, 1), -KY}, {sq(4, 2), -KI}, {sq(6, 2), -FU}, {sq(5, 3), KI}},
     sq(5, 2),
     0},
    {"OnlyCapturerPinnedMates",
     {{sq(5, 1), -OU},
      {sq(4, 1), -KY},
      {sq(6, 1), -KY},
      {sq(4, 2), -KI},
      {sq(6, 2), -FU},
      {sq(5, 3), KI},
      {sq(2, 4), KA}},
     sq(5, 2),
     -1},
    {"PinnedCapturerWithFreeEscape",
     {{sq(5, 1), -OU}, {sq(6, 1), -KY}, {sq(4, 2), -KI}, {sq(6, 2), -FU}, {sq(5, 3), KI}, {sq(2, 4), KA}},
     sq(5, 2),
     0},
    {"RookHiddenBehindKingStopsCapture",
     {{sq(5, 3), -OU},
      {sq(5, 1), HI},
      {sq(4, 2), -FU},
      {sq(6, 2), -FU},
      {sq(4, 3), -FU},
      {sq(6, 3), -FU},
      {sq(4, 4), -KY},
      {sq(6, 4), -KY}},
     sq(5, 4),
     -1},
    {"RookBehindKingBlockedKingTakes",
     {{sq(5, 3), -OU},
      {sq(5, 1), HI},
      {sq(5, 2), -FU},
      {sq(4, 2), -FU},
      {sq(6, 2), -FU},
      {sq(4, 3), -FU},
      {sq(6, 3), -FU},
      {sq(4, 4), -KY},
      {sq(6, 4), -KY}},
     sq(5, 4),
     0},
    // A wrong neighbour step would find the empty far corner of the rank.
    {"KingOnFile1", {{sq(1, 1), -OU}, {sq(2, 1), -FU}, {sq(1, 3), KI}}, sq(1, 2), -1},
    {"KingOnFile9", {{sq(9, 1), -OU}, {sq(8, 1), -FU}, {sq(9, 3), KI}}, sq(9, 2), -1},
    {"KingOnFile1WithEscape", {{sq(1, 1), -OU}, {sq(1, 3), KI}}, sq(1, 2), 0},
    {"KingOnSecondRankRankOneFree",
     {{sq(5, 2), -OU}, {sq(4, 2), -FU}, {sq(6, 2), -FU}, {sq(4, 3), -FU}, {sq(6, 3), -FU}, {sq(5, 4), KI}},
     sq(5, 3),
     0},
    // The king's one way out is the square straight behind it, away from the
    // pawn; on the edge files only one side of the king has squares at all.
    {"OnlyEscapeStraightBehind", only_5_1_open, sq(5, 3), 0},
    {"OnlyEscapeStraightBehindOnFile1",
     {{sq(1, 2), -OU}, {sq(2, 1), -KY}, {sq(2, 2), -FU}, {sq(1, 4), KI}},
     sq(1, 3),
     0},
    {"OnlyEscapeStraightBehindOnFile9",
     {{sq(9, 2), -OU}, {sq(8, 1), -KY}, {sq(8, 2), -FU}, {sq(9, 4), KI}},
     sq(9, 3),
     0},
    // A knight on 4-3 (held by the gold) covers 5-1 as well.
    {"StraightBehindCoveredMates", with(only_5_1_open, {sq(4, 3), KE}), sq(5, 3), -1},
    {"EscapeOntoUndefendedPiece",
     {{sq(5, 1), -OU}, {sq(4, 1), -KY}, {sq(6, 1), -KY}, {sq(4, 2), -FU}, {sq(6, 2), FU}, {sq(5, 4), KY}},
     sq(5, 2),
     0},
    {"EscapeOntoDefendedPiece",
     {{sq(5, 1), -OU},
      {sq(4, 1), -KY},
      {sq(6, 1), -KY},
      {sq(4, 2), -FU},
      {sq(6, 2), FU},
      {sq(5, 4), KY},
      {sq(7, 4), KE}},
     sq(5, 2),
     -1},
    // The rook on rank 1 reaches file 4 only once the king has left file 5.
    {"SquareShieldedByKingBodyIsAttacked",
     {{sq(5, 1), -OU}, {sq(7, 1), HI}, {sq(4, 2), -FU}, {sq(6, 2), -FU}, {sq(5, 4), KY}},
     sq(5, 2),
     -1},
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class PawnDropMate : public ::testing::TestWithParam<DropCase> {};

void expect_drop_result(const std::vector<Placement>& pieces, int square, int side, int expected) {
  Position position;
  set_up(position, pieces);
  Position before;
  std::memcpy(before, position, sizeof before);
  EXPECT_EQ(pawn_drop_mate(position, square, side), expected);
  EXPECT_EQ(std::memcmp(before, position, sizeof before), 0) << "position changed";
}

TEST_P(PawnDropMate, SenteDrops) {
  const DropCase& c = GetParam();
  expect_drop_result(c.pieces, c.square, SENTE, c.expected);
}

TEST_P(PawnDropMate, GoteDropsMirrored) {
  const DropCase& c = GetParam();
  expect_drop_result(mirrored(c.pieces), mirror(c.square), GOTE, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PawnDropMate, ::testing::ValuesIn(drop_cases),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return info.param.name; });

TEST(PawnDropMate, OccupiedDropSquareIsLeftAlone) {
  // The mating shape of DefendedPawnNoCapturerMates, with a piece already on the drop square.
  expect_drop_result({{sq(5, 1), -OU},
                      {sq(4, 1), -KY},
                      {sq(6, 1), -KY},
                      {sq(4, 2), -FU},
                      {sq(6, 2), -FU},
                      {sq(5, 3), KI},
                      {sq(5, 2), GI}},
                     sq(5, 2), SENTE, 0);
}

// Capturer lists, written for gote pieces; the reflection gives sente's.
struct CapturerCase {
  const char* name;
  std::vector<Placement> pieces;
  int target;
  std::vector<int> expected;  // in listing order
};

const CapturerCase capturer_cases[] = {
    {"FullRingInListingOrder",
     {{sq(5, 4), -FU},
      {sq(4, 4), -GI},
      {sq(6, 4), -GI},
      {sq(6, 3), -KE},
      {sq(4, 3), -KE},
      {sq(4, 5), -KI},
      {sq(6, 5), -KI},
      {sq(4, 6), -GI},
      {sq(6, 6), -GI},
      {sq(5, 6), -KI}},
     sq(5, 5),
     {sq(5, 4), sq(6, 4), sq(4, 4), sq(4, 3), sq(6, 3), sq(6, 5), sq(4, 5), sq(6, 6), sq(4, 6), sq(5, 6)}},
    {"SlidersFromAfar",
     {{sq(5, 1), -KY}, {sq(1, 1), -KA}, {sq(9, 5), -HI}, {sq(5, 9), -RY}},
     sq(5, 5),
     {sq(5, 1), sq(1, 1), sq(9, 5), sq(5, 9)}},
    {"StepperTwoAwayNotListed", {{sq(5, 3), -FU}, {sq(3, 3), -GI}, {sq(5, 7), -KI}}, sq(5, 5), {}},
    {"LanceCannotGoBack", {{sq(5, 9), -KY}}, sq(5, 5), {}},
    {"BlockedByEitherSide", {{sq(5, 1), -KY}, {sq(5, 3), FU}, {sq(1, 5), -HI}, {sq(3, 5), -FU}}, sq(5, 5), {}},
    {"OtherSideNotListed", {{sq(5, 4), FU}, {sq(4, 4), KI}, {sq(6, 3), KE}}, sq(5, 5), {}},
    {"PromotedKnightMovesLikeGold", {{sq(6, 3), -NK}, {sq(6, 4), -NK}}, sq(5, 5), {sq(6, 4)}},
    {"NoWrapAtEdges", {{sq(9, 1), -HI}, {sq(9, 2), -KA}, {sq(9, 4), -KE}, {sq(2, 3), -KE}}, sq(1, 2), {}},
    {"CornerRook", {{sq(2, 1), -HI}, {sq(1, 9), -HI}}, sq(1, 1), {sq(2, 1), sq(1, 9)}},
};

void PrintTo(const CapturerCase& c, std::ostream* os) { *os << c.name; }

class Capturers : public ::testing::TestWithParam<CapturerCase> {};

TEST_P(Capturers, GoteList) {
  const CapturerCase& c = GetParam();
  Position position;
  set_up(position, c.pieces);
  int sources[10];
  const int count = gote_capturers(c.target, position, sources);
  EXPECT_EQ(std::vector<int>(sources, sources + count), c.expected);
}

TEST_P(Capturers, SenteListMirrored) {
  const CapturerCase& c = GetParam();
  Position position;
  set_up(position, mirrored(c.pieces));
  std::vector<int> expected;
  for (int square : c.expected) expected.push_back(mirror(square));
  int sources[10];
  const int count = sente_capturers(mirror(c.target), position, sources);
  EXPECT_EQ(std::vector<int>(sources, sources + count), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Capturers, ::testing::ValuesIn(capturer_cases),
                         [](const ::testing::TestParamInfo<CapturerCase>& info) { return info.param.name; });

}  // namespace
