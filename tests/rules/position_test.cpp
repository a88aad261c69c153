/*
 * Pins down the byte layout that the rules library shares with its callers: the 100-byte position
 * and the two-bytes-per-ply game record. Table-driven cases set up a board, apply one move and
 * compare every byte, so a stray write fails as surely as a missing one. The remaining tests check
 * the starting arrangement and pass plies through record_ply and decode_ply.
 */
#include "rules/position.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "support/board_setup.h"

namespace {

using Bytes = std::vector<std::pair<int, int>>;  // (index, value) pairs of a position

struct ApplyCase {
  const char* name;
  std::vector<Placement> pieces;
  Bytes hands;  // hand bytes set before the move
  // A source above 100 is a drop of kind from - 100: 101 drops a pawn, 107 a rook.
  int side, from, to, promote;
  Bytes changes;  // every byte the move must change, with its new value
};

void PrintTo(const ApplyCase& c, std::ostream* out) { *out << c.name; }

// Bytes 1 to 81 are squares, with gote's pieces negative. Hand counts sit at 82 + kind for sente
// and 90 + kind for gote, and bytes 98 and 99 hold the king squares. A captured piece goes to hand
// unpromoted: taking a promoted bishop raises byte 88, which is 82 + 6. A captured king is counted
// in the base byte itself, 82 or 90, and its old king square stays as it was.
const ApplyCase apply_cases[] = {
    {"SentePawnDrop", {{77, OU}}, {{83, 2}}, SENTE, 101, 50, 0, {{83, 1}, {50, FU}}},
    {"GoteRookDrop", {{5, -OU}}, {{97, 1}}, GOTE, 107, 60, 0, {{97, 0}, {60, -HI}}},
    {"DropIgnoresPromoteFlag", {}, {{85, 1}}, SENTE, 103, 40, 1, {{85, 0}, {40, KE}}},
    {"GoteDropIgnoresPromoteFlag", {}, {{91, 1}}, GOTE, 101, 40, 1, {{91, 0}, {40, -FU}}},
    {"SilverTakesPromotedBishop", {{50, GI}, {41, -UM}}, {}, SENTE, 50, 41, 0, {{88, 1}, {41, GI}, {50, 0}}},
    {"GoteTakesPromotedRook", {{32, -KI}, {41, RY}}, {}, GOTE, 32, 41, 0, {{97, 1}, {41, -KI}, {32, 0}}},
    {"SenteTakesPromotedPawn", {{50, KI}, {41, -TO}}, {{83, 3}}, SENTE, 50, 41, 0, {{83, 4}, {41, KI}, {50, 0}}},
    {"GoteSilverPromotes", {{50, -GI}}, {}, GOTE, 50, 59, 1, {{59, -NG}, {50, 0}}},
    {"SentePawnPromotes", {{29, FU}}, {}, SENTE, 29, 20, 1, {{20, TO}, {29, 0}}},
    {"SenteBishopPromotesCapturing", {{73, KA}, {1, -KY}}, {}, SENTE, 73, 1, 1, {{1, UM}, {73, 0}, {84, 1}}},
    {"SenteKingMoves", {{77, OU}}, {}, SENTE, 77, 68, 0, {{68, OU}, {77, 0}, {98, 68}}},
    {"GoteKingMoves", {{5, -OU}}, {}, GOTE, 5, 14, 0, {{14, -OU}, {5, 0}, {99, 14}}},
    {"SenteKingCaptures", {{77, OU}, {68, -GI}}, {}, SENTE, 77, 68, 0, {{68, OU}, {77, 0}, {98, 68}, {86, 1}}},
    {"SenteTakesGoteKing", {{41, HI}, {5, -OU}}, {}, SENTE, 41, 5, 0, {{5, HI}, {41, 0}, {82, 1}}},
    {"GoteTakesSenteKing", {{68, -KI}, {77, OU}}, {}, GOTE, 68, 77, 0, {{77, -KI}, {68, 0}, {90, 1}}},
};

class ApplyMove : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyMove, ChangesExactlyTheExpectedBytes) {
  const ApplyCase& c = GetParam();
  Position position;
  set_up(position, c.pieces);
  // Hands come after set_up, which clears all 100 bytes.
  for (auto [index, value] : c.hands) position[index] = static_cast<std::int8_t>(value);
  Position expected;
  std::copy(position, position + 100, expected);
  for (auto [index, value] : c.changes) expected[index] = static_cast<std::int8_t>(value);

  apply_move(position, c.from, c.to, c.side, c.promote);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(position[i], expected[i]) << "byte " << i;
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, ApplyMove, ::testing::ValuesIn(apply_cases),
                         [](const ::testing::TestParamInfo<ApplyCase>& info) { return info.param.name; });

TEST(InitialPosition, HoldsTheStartingArrangement) {
  EXPECT_EQ(initial_position[0], 0);
  for (int i = 82; i <= 97; ++i) EXPECT_EQ(initial_position[i], 0) << "hand byte " << i;
  EXPECT_EQ(initial_position[SENTE_KING], 77);
  EXPECT_EQ(initial_position[GOTE_KING], 5);
  EXPECT_EQ(initial_position[77], OU);
  EXPECT_EQ(initial_position[5], -OU);
  const int back_rank[9] = {KY, KE, GI, KI, OU, KI, GI, KE, KY};
  for (int file = 1; file <= 9; ++file) {
    EXPECT_EQ(initial_position[72 + file], back_rank[file - 1]);
    EXPECT_EQ(initial_position[54 + file], FU);
    EXPECT_EQ(initial_position[18 + file], -FU);
  }
  EXPECT_EQ(initial_position[65], HI);  // file 2, rank 8
  EXPECT_EQ(initial_position[71], KA);  // file 8, rank 8
  EXPECT_EQ(initial_position[17], -HI);  // file 8, rank 2
  EXPECT_EQ(initial_position[11], -KA);  // file 2, rank 2
  // A half turn of the board takes square s to 82 - s and swaps the colours: sente's bishop on 71
  // answers gote's on 11. The centre, 41, maps to itself and so must be empty.
  for (int s = 1; s <= 81; ++s) EXPECT_EQ(initial_position[s], -initial_position[82 - s]) << "square " << s;
}

TEST(GameRecord, PromotingMoveAddsHundredToDestination) {
  std::uint8_t record[GAME_RECORD_SIZE] = {};
  record_ply(record, 0, 29, 20, 1);
  // The destination comes first, 20 + 100 for the promotion, then the source; a zero destination
  // ends the record.
  EXPECT_EQ(record[0], 120);
  EXPECT_EQ(record[1], 29);
  EXPECT_EQ(record[2], 0);
  int from = 0, to = 0, promote = 0;
  decode_ply(record, 0, from, to, promote);
  EXPECT_EQ(from, 29);
  EXPECT_EQ(to, 20);
  EXPECT_EQ(promote, 1);
}

TEST(GameRecord, DropKeepsDestinationAndNamesTheKind) {
  std::uint8_t record[GAME_RECORD_SIZE] = {};
  record_ply(record, 0, 61, 52, 0);
  record_ply(record, 1, 101, 55, 1);  // a drop never promotes, whatever the flag says
  EXPECT_EQ(record[2], 55);
  EXPECT_EQ(record[3], 101);
  EXPECT_EQ(record[4], 0);
  // Starting from -1 shows that decode_ply writes the zero itself.
  int from = 0, to = 0, promote = -1;
  decode_ply(record, 1, from, to, promote);
  EXPECT_EQ(from, 101);
  EXPECT_EQ(to, 55);
  EXPECT_EQ(promote, 0);
  decode_ply(record, 0, from, to, promote);
  EXPECT_EQ(from, 61);
  EXPECT_EQ(to, 52);
  EXPECT_EQ(promote, 0);
}

TEST(GameRecord, LastPlyFitsWithItsTerminator) {
  std::uint8_t record[GAME_RECORD_SIZE] = {};
  // The last ply fills bytes 2 * MAX_PLIES - 2 and - 1, so the record needs one more byte for the
  // terminator.
  record_ply(record, MAX_PLIES - 1, 1, 81, 0);
  EXPECT_EQ(record[2 * MAX_PLIES - 2], 81);
  EXPECT_EQ(record[2 * MAX_PLIES], 0);
}

}  // namespace
