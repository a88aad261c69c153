/*
 * Checks the text that the driver makes of a position: the grid, the piece names and the two hand
 * columns at its edges. Positions are filled in directly or through set_hand, formatted, and split
 * by lines_of, so that single lines and byte offsets can be compared. Offsets count Shift_JIS
 * bytes, in which a kanji or hand marker takes two, the same as its width on screen.
 */
#include "driver/display.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "board_text.h"
#include "rules/position.h"
#include "support/board_setup.h"
#include "support/text.h"

namespace {

TEST(ShowPosition, StartPositionIsTheReferenceBoardByteForByte) {
  // shift_jis returns an empty string when the system's conversion fails; stopping here tells that
  // apart from a wrong board.
  ASSERT_FALSE(start_board.empty());
  EXPECT_EQ(driver::format_position(initial_position), start_board);
}

TEST(ShowPosition, PrintsTwentyOneLinesWithBoardLinesOf46Bytes) {
  const std::vector<std::string> lines = lines_of(driver::format_position(initial_position));
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0], "");
  for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 46u) << "line " << i;
}

TEST(ShowPosition, NamesEveryPieceCodeAndShowsThirteenAsBlank) {
  Position position{};
  position[1] = -RY;  // file 1, rank 1: rightmost on the top rank
  position[9] = NG;   // file 9, rank 1: leftmost
  position[5] = -OU;
  position[41] = 13;  // never occurs: two blanks
  position[42] = -13;
  position[43] = TO;
  position[44] = -NK;
  position[73] = UM;
  position[77] = OU;
  position[81] = -NY;
  const std::vector<std::string> lines = lines_of(driver::format_position(position));
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[3], shift_jis("   | NG|   |   |   | ou|   |   |   | ry| 一   "));
  EXPECT_EQ(lines[11], shift_jis("   |   | nk| TO|   |   |   |   |   |   | 五   "));
  EXPECT_EQ(lines[19], shift_jis("   | ny|   |   |   | OU|   |   |   | UM| 九   "));
}

struct HandCase {
  const char* name;
  std::array<int, 7> sente;  // counts of FU, KY, KE, GI, KI, KA, HI
  std::array<int, 7> gote;
  const char* sente_column;  // what the right edge shows, from the top down
  const char* gote_column;   // what the left edge shows, from the bottom up
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const HandCase& c, std::ostream* out) { *out << c.name; }

// Line L of the 19 lines from the first separator carries sente's entry L at
// its right end and gote's entry 18 - L at its left start.
class HandColumns : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandColumns, ShowEachEntryOnItsLine) {
  const HandCase& c = GetParam();
  Position position;
  std::memcpy(position, initial_position, sizeof position);
  set_hand(position, SENTE, c.sente);
  set_hand(position, GOTE, c.gote);
  const std::vector<std::string> lines = lines_of(driver::format_position(position));
  ASSERT_EQ(lines.size(), 21u);

  std::string right;
  std::string left;
  for (int line = 0; line <= 18; ++line) {
    const std::string& text = lines[2 + line];
    ASSERT_EQ(text.size(), 46u);
    // The last two of the line's 46 bytes hold one entry: the marker, a piece name or a
    // two-character count.
    right += text.substr(44, 2);
    left.insert(0, text.substr(0, 2));
  }
  std::string sente_expected = shift_jis(c.sente_column);
  std::string gote_expected = shift_jis(c.gote_column);
  // Pads to 19 entries of two bytes; the resize follows the conversion so that it counts Shift_JIS
  // bytes and not UTF-8 ones.
  sente_expected.resize(38, ' ');
  gote_expected.resize(38, ' ');
  EXPECT_EQ(right, sente_expected);
  EXPECT_EQ(left, gote_expected);

  // The length is given explicitly, so the check does not depend on a terminator after the column.
  EXPECT_EQ(std::string(driver::hand_column(position, SENTE).data(), 38), sente_expected);
}

// Up to 17 pieces, each is named separately. From 18 in total the compact form applies: one or two
// of a kind are still named singly, three or more become a name and a two-character count. So 11
// FU, 4 KI, 1 KA and 2 HI, 18 together, give HI HI KA KI " 4" FU "11".
INSTANTIATE_TEST_SUITE_P(
    Board, HandColumns,
    ::testing::Values(
        HandCase{"EmptyHands", {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, "▲", "▽"},
        HandCase{"NormalFormRookGoldsPawns",
                 {3, 0, 0, 0, 2, 0, 1},
                 {1, 0, 0, 0, 0, 1, 0},
                 "▲HIKIKIFUFUFU",
                 "▽kafu"},
        HandCase{"EveryKindInOrderRookFirst",
                 {1, 1, 1, 1, 1, 1, 1},
                 {1, 1, 1, 1, 1, 1, 1},
                 "▲HIKAKIGIKEKYFU",
                 "▽hikakigikekyfu"},
        HandCase{"EighteenPiecesCompact", {11, 0, 0, 0, 4, 1, 2}, {}, "▲HIHIKAKI 4FU11", "▽"},
        HandCase{"SeventeenPiecesStillNormal",
                 {17, 0, 0, 0, 0, 0, 0},
                 {},
                 "▲FUFUFUFUFUFUFUFUFUFUFUFUFUFUFUFUFU",
                 "▽"},
        HandCase{"EighteenPawnsCompact", {18, 0, 0, 0, 0, 0, 0}, {}, "▲FU18", "▽"},
        HandCase{"CompactTwoOfAKindNamedTwice", {}, {2, 0, 4, 4, 4, 2, 2}, "▲", "▽hihikakaki 4gi 4ke 4fufu"},
        HandCase{"CompactThreeOfAKindCounted", {3, 3, 3, 3, 3, 2, 1}, {}, "▲HIKAKAKI 3GI 3KE 3KY 3FU 3", "▽"},
        HandCase{"LargestCompactHand", {18, 4, 4, 4, 4, 2, 2}, {}, "▲HIHIKAKAKI 4GI 4KE 4KY 4FU18", "▽"}),
    [](const ::testing::TestParamInfo<HandCase>& info) { return std::string(info.param.name); });

TEST(ShowPosition, OutOfRangeHandCountsStayInsideTheColumn) {
  Position position;
  std::memcpy(position, initial_position, sizeof position);
  // Not a real hand: a total of 10 that would name 40 pawns in the normal form.
  position[SENTE_HAND + FU] = 40;
  // The negative count brings the total down to 10, below the 18 that would switch to the compact
  // form, so the 40 pawns really meet the one-by-one naming.
  position[SENTE_HAND + KY] = -30;
  position[GOTE_HAND + FU] = 127;  // compact, with a three-digit count
  const std::vector<std::string> lines = lines_of(driver::format_position(position));
  ASSERT_EQ(lines.size(), 21u);
  // Only the widths are checked, as no particular text is expected for such counts. Both hands
  // share these lines, so an overrun that lengthens a line at either edge would show.
  for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 46u) << "line " << i;
}

}  // namespace
