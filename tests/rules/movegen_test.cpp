/*
 * Checks the two move generators by comparing whole ordered lists, so a changed order fails just
 * as a missing move does. generate() turns the three output arrays into Entry values, and small
 * builders write the expected lists in the same form. Squares run from 1 to 81, nine to a rank, so
 * file 1 on rank 7 is 55; a source above DROP_BASE, such as 101 for a pawn, is a drop. The fixed
 * cases pin the order, while the sweep over all squares, the drop tests and the stranded pieces
 * cover board edges and limits.
 */
#include "rules/movegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <utility>
#include <vector>

#include "support/board_setup.h"

namespace {

// One generated move. from is a board square or, for a drop, DROP_BASE plus the piece code (107 is
// a rook from hand); promote is 1 for a promoting move and 0 otherwise.
struct Entry {
  int from;
  int to;
  int promote;
  // Compares all three fields, so entries that differ only in promote count as different moves.
  bool operator==(const Entry&) const = default;
};

// gtest picks this up when a comparison fails; without it the entries would be printed as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << "(" << e.from << ", " << e.to << ", " << e.promote << ")";
}

// Runs a generator into arrays of exactly MAX_MOVES entries (so a sanitizer
// sees any overrun) and returns what it wrote.
std::vector<Entry> generate(const Position& position, int side) {
  std::vector<int> from(MAX_MOVES), to(MAX_MOVES), promote(MAX_MOVES);
  const int n = side == SENTE ? gen_sente_moves(position, from.data(), to.data(), promote.data())
                              : gen_gote_moves(position, from.data(), to.data(), promote.data());
  // Only the first n slots hold moves. The vectors start out zeroed, so reading further would add
  // (0, 0, 0) entries.
  std::vector<Entry> entries;
  for (int i = 0; i < n; ++i) entries.push_back({from[i], to[i], promote[i]});
  return entries;
}

// Expected moves without promotion. The order of targets is kept, because callers state the
// generator's order through it.
std::vector<Entry> plain(int from, std::initializer_list<int> targets) {
  std::vector<Entry> entries;
  for (int t : targets) entries.push_back({from, t, 0});
  return entries;
}

// Each target yields the promoting move before the unpromoted one: choices(20, {11}) is (20, 11,
// 1), (20, 11, 0). Knights list the two the other way round, so their cases are written out entry
// by entry.
std::vector<Entry> choices(int from, std::initializer_list<int> targets) {
  std::vector<Entry> entries;
  for (int t : targets) {
    entries.push_back({from, t, 1});
    entries.push_back({from, t, 0});
  }
  return entries;
}

// Joins partial lists in argument order. A slide that crosses into the promotion zone needs this,
// since its near targets are plain and its far ones have choices.
std::vector<Entry> concat(std::initializer_list<std::vector<Entry>> parts) {
  std::vector<Entry> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Runs of equal `from` values: (from, length), in list order.
std::vector<std::pair<int, int>> runs_of_from(const std::vector<Entry>& entries) {
  std::vector<std::pair<int, int>> runs;
  for (const Entry& e : entries) {
    // A source that comes back after another one opens a new run instead of adding to its old one,
    // which keeps the two separate rook drop passes visible as two pairs. The run opens at length
    // 0 because the increment below also counts its first entry.
    if (runs.empty() || runs.back().first != e.from) runs.push_back({e.from, 0});
    ++runs.back().second;
  }
  return runs;
}

std::vector<Entry> plain_pairs(std::initializer_list<std::pair<int, int>> moves) {
  std::vector<Entry> entries;
  for (auto [f, t] : moves) entries.push_back({f, t, 0});
  return entries;
}

// Sources rise from 55 to 81. The rook on 65 lists 70 back to 66, so its slide along the rank runs
// from the far end towards the piece.
TEST(MovegenStart, SenteListsThirtyMovesInScanOrder) {
  EXPECT_EQ(generate(initial_position, SENTE),
            plain_pairs({{55, 46}, {56, 47}, {57, 48}, {58, 49}, {59, 50}, {60, 51}, {61, 52}, {62, 53},
                         {63, 54}, {65, 70}, {65, 69}, {65, 68}, {65, 67}, {65, 66}, {65, 64}, {73, 64},
                         {75, 66}, {75, 67}, {76, 66}, {76, 67}, {76, 68}, {77, 68}, {77, 67}, {77, 69},
                         {78, 68}, {78, 69}, {78, 70}, {79, 69}, {79, 70}, {81, 72}}));
}

// Sources fall from 27 to 1, the reverse of sente's scan, yet this is not sente's list turned
// round: the rook on 17 still takes the higher files first, 18 before 12 to 16, just as sente's
// rook on 65 takes 70 to 66 before 64.
TEST(MovegenStart, GoteListsThirtyMovesInScanOrder) {
  EXPECT_EQ(generate(initial_position, GOTE),
            plain_pairs({{27, 36}, {26, 35}, {25, 34}, {24, 33}, {23, 32}, {22, 31}, {21, 30}, {20, 29},
                         {19, 28}, {17, 18}, {17, 12}, {17, 13}, {17, 14}, {17, 15}, {17, 16}, {9, 18},
                         {7, 15},  {7, 16},  {6, 14},  {6, 15},  {6, 16},  {5, 14},  {5, 15},  {5, 13},
                         {4, 12},  {4, 13},  {4, 14},  {3, 12},  {3, 13},  {1, 10}}));
}

// Both kings alone, one piece of every kind in each hand.
class LoneKingsFullHands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Positive codes are sente's pieces, negative ones gote's. With the kings on 5 and 77, 79
    // squares stay empty, the number from which the expected drop counts follow.
    set_up(position, {{77, OU}, {5, -OU}});
    // Hand counts go in piece code order, pawn first and rook last, matching the drop sources 101
    // to 107.
    set_hand(position, SENTE, {1, 1, 1, 1, 1, 1, 1});
    set_hand(position, GOTE, {1, 1, 1, 1, 1, 1, 1});
  }
  Position position;
};

TEST_F(LoneKingsFullHands, SentePassesComeInOrder) {
  const std::vector<Entry> entries = generate(position, SENTE);
  // Stops the test on a wrong size, because the fixed indexes below would read past the end of a
  // shorter vector.
  ASSERT_EQ(entries.size(), 525u);
  // Rook drops on the far three ranks come first, 27 squares less the king on 5; the other 54 less
  // the king on 77 come last. Pawns and lances lose the 8 empty squares of rank 1, 79 - 8 = 71,
  // and knights lose rank 2 as well, 71 - 9 = 62. The sum is 26 + 5 + 71 + 71 + 62 + 3 * 79 + 53 =
  // 525.
  const std::vector<std::pair<int, int>> runs = {{107, 26}, {77, 5},  {101, 71}, {102, 71}, {103, 62},
                                                 {104, 79}, {105, 79}, {106, 79}, {107, 53}};
  EXPECT_EQ(runs_of_from(entries), runs);
  EXPECT_EQ(entries.front(), (Entry{107, 1, 0}));
  EXPECT_EQ(entries[4], (Entry{107, 6, 0}));  // 5 holds the gote king
  EXPECT_EQ(entries.back(), (Entry{107, 81, 0}));
  EXPECT_EQ(entries[26], (Entry{77, 68, 0}));
  // Pawn drops: file 1 from rank 2 down, then file 2, ...
  const std::vector<int> first_pawn_drops = {10, 19, 28, 37, 46, 55, 64, 73, 11, 20};
  // Pawn drops start at index 31, after 26 rook drops and 5 king moves. The eight entries of file
  // 1, 10 to 73, come before 11 on file 2.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(entries[31 + i], (Entry{101, first_pawn_drops[i], 0})) << i;
  EXPECT_EQ(entries[31 + 70], (Entry{101, 81, 0}));
  // Neither a king move nor a drop can promote.
  for (const Entry& e : entries) EXPECT_EQ(e.promote, 0);
}

// The passes follow the same sequence as sente's, but gote's rook drops count down from 81, so
// they too begin in the opponent's camp. Its pawn drops still go up through the files and down the
// ranks.
TEST_F(LoneKingsFullHands, GotePassesComeInOrder) {
  const std::vector<Entry> entries = generate(position, GOTE);
  ASSERT_EQ(entries.size(), 525u);
  const std::vector<std::pair<int, int>> runs = {{107, 26}, {5, 5},    {101, 71}, {102, 71}, {103, 62},
                                                 {104, 79}, {105, 79}, {106, 79}, {107, 53}};
  EXPECT_EQ(runs_of_from(entries), runs);
  const std::vector<int> first_rook_drops = {81, 80, 79, 78, 76, 75};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(entries[i], (Entry{107, first_rook_drops[i], 0})) << i;
  // 81 down to 55 is 27 squares, less the king on 77, so the first rook pass ends at index 25.
  EXPECT_EQ(entries[25], (Entry{107, 55, 0}));
  const std::vector<int> last_rook_drops = {6, 4, 3, 2, 1};
  // The second rook pass fills the 53 indexes 472 to 524, so its last five start at 520. Gote's
  // own king takes 5 out of the row.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(entries[520 + i], (Entry{107, last_rook_drops[i], 0})) << i;
  EXPECT_EQ(entries[472], (Entry{107, 54, 0}));
  EXPECT_EQ(entries[26], (Entry{5, 14, 0}));
  // Pawn drops: file 1 from rank 1 down to rank 8, then file 2, ...; 5 is taken.
  const std::vector<int> first_pawn_drops = {1, 10, 19, 28, 37, 46, 55, 64, 2, 11};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(entries[31 + i], (Entry{101, first_pawn_drops[i], 0})) << i;
  // Files 1 to 4 give 8 drops each, which puts the first drop on file 5 at offset 32.
  EXPECT_EQ(entries[31 + 32], (Entry{101, 14, 0}));  // file 5 starts at rank 2
  EXPECT_EQ(entries[31 + 70], (Entry{101, 72, 0}));
}

// One board and the complete list it must give. name also becomes the test's suffix, so it has to
// be unique and hold only letters, digits or underscores.
struct PieceCase {
  const char* name;
  std::vector<Placement> pieces;
  int side;
  std::vector<Entry> expected;
};

// Sente promotes on squares 1 to 27, gote on 55 to 81, and a piece that can promote has the choice
// when it starts or ends there. A pawn or lance reaching the last rank, or a knight either of the
// last two, must promote: the lance on 37 gives 28 plain, 19 and 10 with a choice, and 1 promoted
// only. A rook's slide along a rank runs far to near (45, 44, 43, 42), but the dragon on 41 runs
// near to far (42, 43, 44, 45), so target lists cannot be copied between pieces.
const PieceCase piece_cases[] = {
    {"SentePawnChoiceOnZoneEntry", {{20, FU}}, SENTE, choices(20, {11})},
    {"SentePawnForcedOnLastRank", {{11, FU}}, SENTE, {{11, 2, 1}}},
    {"SentePawnPlain", {{38, FU}}, SENTE, {{38, 29, 0}}},
    {"GotePawnForcedOnLastRank", {{71, -FU}}, GOTE, {{71, 80, 1}}},
    {"GotePawnChoiceOnZoneEntry", {{54, -FU}}, GOTE, choices(54, {63})},
    {"GotePawnPlain", {{37, -FU}}, GOTE, {{37, 46, 0}}},
    {"SenteLance", {{37, KY}}, SENTE, concat({plain(37, {28}), choices(37, {19, 10}), {{37, 1, 1}}})},
    {"GoteLance", {{45, -KY}}, GOTE, concat({plain(45, {54}), choices(45, {63, 72}), {{45, 81, 1}}})},
    {"SenteKnightChoice", {{39, KE}}, SENTE, {{39, 20, 0}, {39, 20, 1}, {39, 22, 0}, {39, 22, 1}}},
    {"SenteKnightForced", {{30, KE}}, SENTE, {{30, 11, 1}, {30, 13, 1}}},
    {"SenteKnightFile1", {{37, KE}}, SENTE, {{37, 20, 0}, {37, 20, 1}}},
    {"SenteKnightFile9", {{45, KE}}, SENTE, {{45, 26, 0}, {45, 26, 1}}},
    {"SenteKnightPlain", {{59, KE}}, SENTE, plain(59, {40, 42})},
    {"GoteKnightChoice", {{43, -KE}}, GOTE, {{43, 60, 0}, {43, 60, 1}, {43, 62, 0}, {43, 62, 1}}},
    {"GoteKnightFile1", {{28, -KE}}, GOTE, plain(28, {47})},
    {"GoteKnightFile9Forced", {{54, -KE}}, GOTE, {{54, 71, 1}}},
    {"SenteSilverInZone", {{20, GI}}, SENTE, choices(20, {10, 11, 12, 28, 30})},
    {"SenteSilverLeavingZone", {{29, GI}}, SENTE, concat({choices(29, {19, 20, 21}), plain(29, {37, 39})})},
    {"SenteSilverOutside", {{38, GI}}, SENTE, plain(38, {28, 29, 30, 46, 48})},
    {"GoteSilver", {{41, -GI}}, GOTE, plain(41, {49, 50, 51, 31, 33})},
    {"GoteSilverFile9", {{45, -GI}}, GOTE, plain(45, {53, 54, 35})},
    {"SenteSilverFile1", {{46, GI}}, SENTE, plain(46, {37, 38, 56})},
    {"GoteSilverInZone", {{62, -GI}}, GOTE, choices(62, {70, 71, 72, 52, 54})},
    {"SenteGold", {{41, KI}}, SENTE, plain(41, {31, 32, 33, 40, 42, 50})},
    {"GoteGold", {{41, -KI}}, GOTE, plain(41, {49, 50, 51, 40, 42, 32})},
    {"SenteGoldFile1", {{37, KI}}, SENTE, plain(37, {28, 29, 38, 46})},
    {"GoteGoldFile9", {{45, -KI}}, GOTE, plain(45, {53, 54, 44, 36})},
    {"SentePromotedPawnInZone", {{20, TO}}, SENTE, plain(20, {10, 11, 12, 19, 21, 29})},
    {"SentePromotedSilverFile1", {{19, NG}}, SENTE, plain(19, {10, 11, 20, 28})},
    {"GotePromotedLanceFile9", {{63, -NY}}, GOTE, plain(63, {71, 72, 62, 54})},
    {"GotePromotedKnight", {{41, -NK}}, GOTE, plain(41, {49, 50, 51, 40, 42, 32})},
    {"SenteKing", {{41, OU}}, SENTE, plain(41, {32, 31, 33, 40, 42, 50, 49, 51})},
    {"GoteKing", {{41, -OU}}, GOTE, plain(41, {50, 51, 49, 40, 42, 32, 31, 33})},
    {"SenteKingInZoneFile9", {{18, OU}}, SENTE, plain(18, {9, 8, 17, 27, 26})},
    {"GoteKingCorner", {{81, -OU}}, GOTE, plain(81, {80, 72, 71})},
    {"SenteRook",
     {{41, HI}},
     SENTE,
     concat({plain(41, {32}), choices(41, {23, 14, 5}), plain(41, {50, 59, 68, 77, 45, 44, 43, 42, 37, 38, 39, 40})})},
    {"SenteRookInZone",
     {{23, HI}},
     SENTE,
     choices(23, {14, 5, 32, 41, 50, 59, 68, 77, 27, 26, 25, 24, 19, 20, 21, 22})},
    {"GoteRook",
     {{41, -HI}},
     GOTE,
     concat({plain(41, {50}), choices(41, {59, 68, 77}), plain(41, {32, 23, 14, 5, 45, 44, 43, 42, 37, 38, 39, 40})})},
    {"SenteRookBlockedAndCapturing",
     {{41, HI}, {38, FU}, {44, -FU}, {14, -KI}},
     SENTE,
     concat({plain(38, {29}), plain(41, {32}), choices(41, {23, 14}),
             plain(41, {50, 59, 68, 77, 44, 43, 42, 39, 40})})},
    {"SenteRookFile1",
     {{73, HI}},
     SENTE,
     concat({plain(73, {64, 55, 46, 37, 28}), choices(73, {19, 10, 1}), plain(73, {81, 80, 79, 78, 77, 76, 75, 74})})},
    {"SenteBishop",
     {{41, KA}},
     SENTE,
     concat({plain(41, {31}), choices(41, {21, 11, 1}), plain(41, {33}), choices(41, {25, 17, 9}),
             plain(41, {49, 57, 65, 73, 51, 61, 71, 81})})},
    {"GoteBishop",
     {{41, -KA}},
     GOTE,
     concat({plain(41, {31, 21, 11, 1, 33, 25, 17, 9, 49}), choices(41, {57, 65, 73}), plain(41, {51}),
             choices(41, {61, 71, 81})})},
    {"SenteDragonCorner", {{1, RY}}, SENTE, plain(1, {10, 19, 28, 37, 46, 55, 64, 73, 2, 3, 4, 5, 6, 7, 8, 9, 11})},
    {"GoteDragonCorner", {{1, -RY}}, GOTE, plain(1, {2, 3, 4, 5, 6, 7, 8, 9, 10, 19, 28, 37, 46, 55, 64, 73, 11})},
    {"SenteDragonCentre",
     {{41, RY}},
     SENTE,
     plain(41, {32, 23, 14, 5, 50, 59, 68, 77, 42, 43, 44, 45, 40, 39, 38, 37, 31, 49, 33, 51})},
    {"SenteHorseCorner", {{81, UM}}, SENTE, plain(81, {71, 61, 51, 41, 31, 21, 11, 1, 80, 72})},
    {"GoteHorseCentre",
     {{41, -UM}},
     GOTE,
     plain(41, {31, 21, 11, 1, 33, 25, 17, 9, 49, 57, 65, 73, 51, 61, 71, 81, 40, 32, 50, 42})},
    {"OpponentPiecesYieldNothing", {{41, -HI}, {20, -FU}}, SENTE, {}},
};

// Names a failing case in the output; by default gtest would dump the bytes of the struct.
void PrintTo(const PieceCase& c, std::ostream* out) { *out << c.name; }

class PieceMoves : public ::testing::TestWithParam<PieceCase> {};

// Most boards hold a single piece and no king, so the generators must not depend on a king being
// present.
TEST_P(PieceMoves, ListsEveryTargetInOrder) {
  const PieceCase& c = GetParam();
  Position position;
  set_up(position, c.pieces);
  EXPECT_EQ(generate(position, c.side), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PieceMoves, ::testing::ValuesIn(piece_cases),
                         [](const ::testing::TestParamInfo<PieceCase>& info) { return info.param.name; });

// Every piece of either side on every square it may stand on: each entry
// leaves from that square, stays on the board and keeps to a straight line or
// a knight's jump, so nothing wraps from one edge to the other.
TEST(PieceMovesEverywhere, NoEntryWrapsOrLeavesTheBoard) {
  const int codes[] = {FU, KY, KE, GI, KI, KA, HI, OU, TO, NY, NK, NG, UM, RY};
  for (int side : {SENTE, GOTE}) {
    for (int code : codes) {
      // All 81 squares are tried, including those where a pawn, lance or knight has no square
      // ahead. The list may then be empty, and nothing is checked for that square.
      for (int s = 1; s <= 81; ++s) {
        Position position;
        set_up(position, {{s, side == SENTE ? code : -code}});
        for (const Entry& e : generate(position, side)) {
          ASSERT_EQ(e.from, s);
          ASSERT_GE(e.to, 1);
          ASSERT_LE(e.to, 81);
          // Distances in files and ranks, from zero-based squares. A step that wrapped from 9 to
          // 10 would have df = 8 and dr = 1, which is neither a line nor a jump.
          const int df = std::abs((e.to - 1) % 9 - (s - 1) % 9);
          const int dr = std::abs((e.to - 1) / 9 - (s - 1) / 9);
          const bool line = df == 0 || dr == 0 || df == dr;
          const bool jump = code == KE && df == 1 && dr == 2;
          EXPECT_TRUE(line || jump) << "code " << code << " side " << side << " " << e;
          // Being on a line is not enough for pieces that do not slide: a wrap from 1 to 9 has dr
          // = 0 and passes as a move along the rank, but its df is 8. The bound is 2 and not 1 to
          // admit the knight's jump.
          if (code != KY && code != KA && code != HI && code != UM && code != RY) {
            EXPECT_LE(std::max(df, dr), 2);
          }
        }
      }
    }
  }
}

// A single piece on file 3, at square 57 or 21, and whether the side with a pawn in hand may still
// drop on that file.
struct PawnDropCase {
  const char* name;
  std::vector<Placement> pieces;
  int side;
  bool file3_gets_drops;
};

// An unpromoted pawn of one's own closes the whole file, while a promoted pawn or an opponent's
// pawn takes up just the square it stands on.
const PawnDropCase pawn_drop_cases[] = {
    {"SentePawnOnFile", {{57, FU}}, SENTE, false},
    {"SentePromotedPawnOnFile", {{57, TO}}, SENTE, true},
    {"GotePawnOnFileForSente", {{57, -FU}}, SENTE, true},
    {"GotePawnOnFile", {{21, -FU}}, GOTE, false},
    {"GotePromotedPawnOnFile", {{21, -TO}}, GOTE, true},
    {"SentePawnOnFileForGote", {{21, FU}}, GOTE, true},
};

void PrintTo(const PawnDropCase& c, std::ostream* out) { *out << c.name; }

class PawnDrops : public ::testing::TestWithParam<PawnDropCase> {};

TEST_P(PawnDrops, TwoPawnRuleLooksOnlyAtOwnUnpromotedPawns) {
  const PawnDropCase& c = GetParam();
  Position position;
  set_up(position, c.pieces);
  set_hand(position, c.side, {1});
  int file3 = 0, others = 0;
  for (const Entry& e : generate(position, c.side)) {
    if (e.from != DROP_BASE + FU) continue;
    EXPECT_EQ(position[e.to], 0);
    // Sente cannot drop a pawn on rank 1 (1 to 9), nor gote on rank 9 (73 to 81), because it could
    // never move from there.
    EXPECT_TRUE(c.side == SENTE ? e.to >= 10 : e.to <= 72) << e;
    (column_of[e.to] == 2 ? file3 : others)++;
  }
  // Eight other files with eight allowed ranks each. An open file 3 gives 8 - 1 = 7, since the
  // placed piece occupies one of its squares. column_of counts files from 0, so file 3 is column
  // 2.
  EXPECT_EQ(others, 8 * 8);
  EXPECT_EQ(file3, c.file3_gets_drops ? 7 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PawnDrops, ::testing::ValuesIn(pawn_drop_cases),
                         [](const ::testing::TestParamInfo<PawnDropCase>& info) { return info.param.name; });

// Sente's list is made again after gote's, and gote's after sente's, so anything one call left
// behind for the next would show as a difference. Sliding pieces and both hands are in play, which
// brings in slides as well as drops.
TEST(GeneratorState, EveryCallStartsAfresh) {
  Position position;
  set_up(position, {{77, OU}, {5, -OU}, {41, HI}, {45, -KA}});
  set_hand(position, SENTE, {1, 0, 0, 0, 0, 0, 1});
  set_hand(position, GOTE, {0, 0, 1, 0, 0, 0, 0});
  const std::vector<Entry> sente = generate(position, SENTE);
  const std::vector<Entry> gote = generate(position, GOTE);
  EXPECT_EQ(generate(position, SENTE), sente);
  EXPECT_EQ(generate(position, GOTE), gote);
  EXPECT_EQ(generate(initial_position, SENTE).size(), 30u);
}

TEST(Drops, EmptyHandsGiveBoardMovesOnly) {
  // Every drop source is above DROP_BASE and every board square below it, so this one comparison
  // separates the two.
  for (const Entry& e : generate(initial_position, SENTE)) EXPECT_LT(e.from, DROP_BASE);
}

// An entry names a piece kind and a square, not a particular piece, so 18 pawns in hand must give
// the same list as one.
TEST(Drops, HandCountDoesNotMultiplyEntries) {
  Position one, many;
  set_up(one, {{77, OU}});
  set_up(many, {{77, OU}});
  set_hand(one, SENTE, {1, 1, 1, 1, 1, 1, 1});
  set_hand(many, SENTE, {18, 4, 4, 4, 4, 2, 2});
  EXPECT_EQ(generate(one, SENTE), generate(many, SENTE));
}

// With the far three ranks full, the early rook pass finds no empty square and the list opens with
// the king's 5 moves. The other 54 squares less the king's own leave 53 rook drops, all in the
// closing pass.
TEST(Drops, FullCampLeavesRookDropsForTheEnd) {
  std::vector<Placement> pieces = {{77, OU}};
  for (int s = 1; s <= 27; ++s) pieces.push_back({s, s == 5 ? -OU : -KI});
  Position position;
  set_up(position, pieces);
  set_hand(position, SENTE, {0, 0, 0, 0, 0, 0, 1});
  const std::vector<Entry> entries = generate(position, SENTE);
  ASSERT_EQ(entries.size(), 5u + 53u);
  EXPECT_EQ(entries.front(), (Entry{77, 68, 0}));
  EXPECT_EQ(entries[5], (Entry{107, 28, 0}));
  EXPECT_EQ(entries.back(), (Entry{107, 81, 0}));
}

// Pieces that legal play never leaves stranded: no entry leaves the board and
// nothing outside the position is read (the sanitizer build checks the reads).
TEST(BrokenInvariants, StrandedPiecesStayOnTheBoard) {
  struct Stranded {
    Placement piece;
    int side;
    std::vector<Entry> expected;
  };
  // Some wrong targets would still look valid. A sente knight moves by -19 or -17, and from 18 the
  // second gives 1, on the board but across the edge; a gote knight on 64 has the same trap at 64
  // + 17 = 81. A gote pawn on 73 would reach 82, off the board yet inside the 100 elements of a
  // Position, so there the empty list is what catches it, not the sanitizer.
  const Stranded cases[] = {
      {{1, FU}, SENTE, {}},     {{9, FU}, SENTE, {}},      {{5, KY}, SENTE, {}},     {{2, KE}, SENTE, {}},
      {{10, KE}, SENTE, {}},    {{14, KE}, SENTE, {}},     {{18, KE}, SENTE, {}},    {{73, -FU}, GOTE, {}},
      {{81, -FU}, GOTE, {}},    {{77, -KY}, GOTE, {}},     {{80, -KE}, GOTE, {}},    {{64, -KE}, GOTE, {}},
      {{68, -KE}, GOTE, {}},    {{72, -KE}, GOTE, {}},
  };
  for (const Stranded& c : cases) {
    Position position;
    set_up(position, {c.piece});
    EXPECT_EQ(generate(position, c.side), c.expected) << "square " << c.piece.square;
  }
}

// R8/2K1S1SSk/4B4/9/9/9/9/9/1L1L1L3 b RBGSNLP3g3n17p 1: every pseudo-legal move is legal here.
TEST(CrowdedPosition, ListsAllFiveHundredNinetyThree) {
  Position position;
  set_up(position,
         {{9, HI}, {16, OU}, {14, GI}, {12, GI}, {11, GI}, {10, -OU}, {23, KA}, {80, KY}, {78, KY}, {76, KY}});
  set_hand(position, SENTE, {1, 1, 1, 1, 1, 1, 1});
  set_hand(position, GOTE, {17, 0, 3, 0, 3, 0, 0});
  const std::vector<Entry> entries = generate(position, SENTE);
  // The 10 pieces leave 71 empty squares: 71 each for silver, gold, bishop and rook, 71 - 8 = 63
  // each for pawn and lance, and 63 - 4 = 59 for the knight, 469 drops in all. With 124 board
  // moves that makes 593, so MAX_MOVES must not be smaller than this.
  EXPECT_EQ(entries.size(), 593u);
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.from < DROP_BASE; }), 124);
}

}  // namespace
