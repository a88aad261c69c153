/*
 * Checks the two text notations, SFEN for positions and USI for moves, in both directions: what is
 * parsed must format back to the same text. Parsers report a status and fill their output
 * arguments on success alone, so tests preset those arguments with values that a correct parse
 * would replace and a rejected one must leave. Positions are compared as whole byte arrays, hands
 * and king squares included. Finding a USI move in a move list and the texts for the statuses are
 * covered at the end.
 */
#include "rules/notation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/board_setup.h"
#include "support/known_positions.h"
#include "support/rules_game.h"

namespace {

// Also checks that the returned length leaves out the terminating zero. The result is copied into
// a string, so it outlives the local buffer.
std::string format(const Position& position, int side, int move_number) {
  char text[SFEN_MAX];
  const int n = format_sfen(position, side, move_number, text);
  EXPECT_EQ(n, static_cast<int>(std::strlen(text)));
  return text;
}

// Exact text equality works because the known positions are written the way the formatter writes
// them, with hands in the usual order and a move number present.
TEST(SfenTest, RoundTripsTheKnownPositions) {
  for (const char* sfen : known_sfens) {
    Position position;
    // Neither side nor a valid move number is ever -1, so a value the parser forgot to write shows
    // up in the comparison.
    int side = -1;
    int move_number = -1;
    ASSERT_EQ(parse_sfen(sfen, position, side, move_number), PARSE_OK) << sfen;
    EXPECT_EQ(format(position, side, move_number), sfen);
  }
}

TEST(SfenTest, StartPositionEqualsTheBuiltInOne) {
  Position position;
  int side = -1;
  int move_number = -1;
  ASSERT_EQ(parse_sfen(start_sfen, position, side, move_number), PARSE_OK);
  // Comparing all bytes also covers the empty hands and the stored king squares, not just the 81
  // squares of the board.
  EXPECT_EQ(std::memcmp(position, initial_position, sizeof(Position)), 0);
  EXPECT_EQ(side, SENTE);
  EXPECT_EQ(move_number, 1);
}

// Ranks are written from file 9 down to file 1, digits skipping empty squares. In "1l+R2P3" the 1
// skips file 9, the lance stands on 8, the promoted rook on 7, the 2 skips 6 and 5, and the pawn
// lands on file 4. Uppercase is sente and lowercase gote, which is stored as a negative piece.
TEST(SfenTest, PlacesPiecesHandsAndKings) {
  Position position;
  int side = -1;
  int move_number = -1;
  ASSERT_EQ(parse_sfen(middle_game_sfen, position, side, move_number), PARSE_OK);
  EXPECT_EQ(side, GOTE);
  EXPECT_EQ(move_number, 124);
  EXPECT_EQ(position[sq(1, 1)], -KY);  // "8l": the lance is on file 1
  EXPECT_EQ(position[sq(7, 2)], RY);   // "1l+R2P3"
  EXPECT_EQ(position[sq(4, 2)], FU);
  EXPECT_EQ(position[sq(2, 8)], -RY);  // "1KSG3+r1"
  EXPECT_EQ(position[sq(5, 9)], -TO);  // "LN2+p3L"
  EXPECT_EQ(position[sq(9, 4)], -OU);
  // Each king's square is stored a second time in a slot of its own, which must agree with the
  // board.
  EXPECT_EQ(position[GOTE_KING], sq(9, 4));
  EXPECT_EQ(position[SENTE_KING], sq(8, 8));
  EXPECT_EQ(position[SENTE_HAND + GI], 1);
  EXPECT_EQ(position[GOTE_HAND + KA], 1);
  EXPECT_EQ(position[GOTE_HAND + KI], 1);
  EXPECT_EQ(position[GOTE_HAND + KE], 1);
  EXPECT_EQ(position[GOTE_HAND + FU], 3);
  EXPECT_EQ(position[SENTE_HAND + FU], 0);
  // Squares run from 1 to 81, so entry 0 is none of them, and the first entry of each hand belongs
  // to no piece kind. They must stay 0, or comparing whole positions would fail on bytes without
  // meaning.
  EXPECT_EQ(position[0], 0);
  EXPECT_EQ(position[SENTE_HAND], 0);
  EXPECT_EQ(position[GOTE_HAND], 0);
}

// The usual order is rook, bishop, gold, silver, knight, lance, pawn, sente's pieces before
// gote's. The shuffled text mixes both sides and all kinds, yet has to give the same bytes.
TEST(SfenTest, AcceptsHandsInAnyOrderAndWritesThemInTheUsualOne) {
  const std::string board = "4k4/9/9/9/9/9/9/9/4K4 b ";
  Position usual;
  Position shuffled;
  int side = 0;
  int move_number = 0;
  ASSERT_EQ(parse_sfen(board + "RB2GS3N2L18Prbgsnl 1", usual, side, move_number), PARSE_OK);
  ASSERT_EQ(parse_sfen(board + "l18Pn2LbR3NgrsSB2G 1", shuffled, side, move_number), PARSE_OK);
  EXPECT_EQ(std::memcmp(usual, shuffled, sizeof(Position)), 0);
  EXPECT_EQ(shuffled[SENTE_HAND + FU], 18);
  EXPECT_EQ(shuffled[SENTE_HAND + KE], 3);
  EXPECT_EQ(shuffled[GOTE_HAND + HI], 1);
  EXPECT_EQ(format(shuffled, side, move_number), board + "RB2GS3N2L18Prbgsnl 1");
}

// With the number left out the parser supplies 1, replacing the -1 set beforehand, even though
// gote is to move.
TEST(SfenTest, MoveNumberIsOptional) {
  Position position;
  int side = -1;
  int move_number = -1;
  ASSERT_EQ(parse_sfen("lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w -", position, side,
                       move_number),
            PARSE_OK);
  EXPECT_EQ(side, GOTE);
  EXPECT_EQ(move_number, 1);
}

// Zero can mark a missing king because it is no square. The hands bring each kind exactly to its
// full number: one gold on sente's side and three on gote's make 4, and the pawn on the board with
// 17 in hand makes 18.
TEST(SfenTest, SideWithoutAKingHasKingSquareZero) {
  Position position;
  int side = -1;
  int move_number = -1;
  const std::string puzzle = "4k4/9/4P4/9/9/9/9/9/9 b G2r2b3g4s4n4l17p 1";
  ASSERT_EQ(parse_sfen(puzzle, position, side, move_number), PARSE_OK);
  EXPECT_EQ(position[SENTE_KING], 0);
  EXPECT_EQ(position[GOTE_KING], sq(5, 1));
  EXPECT_EQ(format(position, side, move_number), puzzle);
}

TEST(SfenTest, PromotedPiecesMayStandWhereUnpromotedOnesCouldNotMove) {
  Position position;
  int side = 0;
  int move_number = 0;
  // A promoted pawn, lance or knight moves like a gold and can step back from the last rank, so
  // the rule against pieces without a move does not apply to it.
  EXPECT_EQ(parse_sfen("+P+L+N1k4/9/9/9/9/9/9/9/+p+l+n1K4 b -", position, side, move_number), PARSE_OK);
  // Gote's pawn on rank 1 and sente's knight on rank 8 still have moves.
  EXPECT_EQ(parse_sfen("p3k4/9/9/9/9/9/9/N8/4K4 b -", position, side, move_number), PARSE_OK);
  // A tokin beside a pawn on its file, and a pawn of each side on one file.
  EXPECT_EQ(parse_sfen("4k4/9/4+P4/9/4P4/9/9/9/4K4 b -", position, side, move_number), PARSE_OK);
  EXPECT_EQ(parse_sfen("4k4/4p4/9/9/9/9/4P4/9/4K4 b -", position, side, move_number), PARSE_OK);
}

// The counterpart of the PARSE_KING_EXPOSED cases: the same kind of attack is accepted when the
// attacked side is the one to move, since it can still answer the check. In the second position
// the knight on 6-7 attacks the king on 5-9.
TEST(SfenTest, AcceptsTheSideToMoveInCheck) {
  Position position;
  int side = -1;
  int move_number = 0;
  EXPECT_EQ(parse_sfen("4k4/9/9/9/4R4/9/9/9/4K4 w - 1", position, side, move_number), PARSE_OK);
  EXPECT_EQ(parse_sfen("4k4/9/9/9/9/9/3n5/9/4K4 b - 1", position, side, move_number), PARSE_OK);
  // A piece in hand attacks nothing.
  EXPECT_EQ(parse_sfen("4k4/9/9/9/9/9/9/9/4K4 b r 1", position, side, move_number), PARSE_OK);
}

// Every position met in seeded random games reads back as the same 100 bytes.
TEST(SfenTest, RoundTripsThePositionsOfRandomGames) {
  // A fixed seed gives the same random numbers on each run, so a failure can be repeated.
  std::mt19937 random(20261220);
  for (const char* sfen : known_sfens) {
    Position position;
    int side = 0;
    int move_number = 0;
    ASSERT_EQ(parse_sfen(sfen, position, side, move_number), PARSE_OK);
    RulesGame game(position, side);
    // Starting at side keeps the parity of ply equal to the side to move. With gote to move first,
    // ply 1 is written as move number 2.
    for (int ply = side; ply < side + 200; ++ply) {
      const std::string text = format(game.position, ply & 1, ply + 1);
      Position read;
      int read_side = -1;
      int read_number = -1;
      ASSERT_EQ(parse_sfen(text, read, read_side, read_number), PARSE_OK) << text;
      ASSERT_EQ(std::memcmp(read, game.position, sizeof(Position)), 0) << text;
      ASSERT_EQ(read_side, ply & 1);
      ASSERT_EQ(read_number, ply + 1);
      const std::vector<Move> legal = game.legal_moves();
      // The side to move has no legal move left, so the game ends before its 200 plies.
      if (legal.empty()) break;
      // Taking the remainder avoids the library's distributions, whose results may differ between
      // implementations, while the output of mt19937 is fixed by the standard.
      game.play(legal[random() % static_cast<unsigned>(legal.size())]);
    }
  }
}

// A text with the status it must produce. The status names the kind of fault, so similar texts can
// differ: 19P is refused as a hand, but 10P9p has two acceptable counts and fails as too many
// pieces because 10 + 9 exceeds 18.
struct Rejection {
  const char* sfen;
  ParseStatus status;
};

// The quotes make the empty text and stray spaces visible in a failure message.
void PrintTo(const Rejection& rejection, std::ostream* out) { *out << '"' << rejection.sfen << '"'; }

class SfenRejectionTest : public testing::TestWithParam<Rejection> {};

// The outputs are filled with values beforehand, so that a parser writing part of its result
// before noticing the fault is caught. A caller can thus keep its old position when parsing fails.
TEST_P(SfenRejectionTest, ReportsTheFaultAndWritesNothing) {
  Position position;
  std::memset(position, 0x55, sizeof(Position));
  int side = 77;
  int move_number = 77;
  EXPECT_EQ(parse_sfen(GetParam().sfen, position, side, move_number), GetParam().status) << GetParam().sfen;
  // Stops at the first changed byte, whose index shows which part of the position was written.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(position[i], 0x55) << "byte " << i;
  EXPECT_EQ(side, 77);
  EXPECT_EQ(move_number, 77);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Malformed, SfenRejectionTest,
    testing::Values(
        Rejection{"", PARSE_BAD_BOARD},
        Rejection{"4k4/9/9/9/9/9/9/4K4 b - 1", PARSE_BAD_BOARD},          // 8 ranks
        Rejection{"4k4/9/9/9/9/9/9/9/4K4/9 b - 1", PARSE_BAD_BOARD},      // 10 ranks
        Rejection{"4k4/9/9/9/9/9/9/9/4K4/ b - 1", PARSE_BAD_BOARD},       // trailing slash
        Rejection{"4k4/8/9/9/9/9/9/9/4K4 b - 1", PARSE_BAD_BOARD},        // 8 files
        Rejection{"4k4/9P/9/9/9/9/9/9/4K4 b - 1", PARSE_BAD_BOARD},       // 10 files
        Rejection{"4k5/9/9/9/9/9/9/9/4K4 b - 1", PARSE_BAD_BOARD},        // a run past the edge
        Rejection{"4k4/0P8/9/9/9/9/9/9/4K4 b - 1", PARSE_BAD_BOARD},      // digit 0
        Rejection{"4k4/4x4/9/9/9/9/9/9/4K4 b - 1", PARSE_BAD_BOARD},      // unknown letter
        Rejection{"4k4/4+G4/9/9/9/9/9/9/4K4 b - 1", PARSE_BAD_BOARD},     // gold cannot promote
        Rejection{"4+k4/9/9/9/9/9/9/9/4K4 b - 1", PARSE_BAD_BOARD},       // nor can the king
        Rejection{"4k4/4++P4/9/9/9/9/9/9/4K4 b - 1", PARSE_BAD_BOARD},
        Rejection{"4k4/9/9/9/9/9/9/9/4K3+ b - 1", PARSE_BAD_BOARD},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 x - 1", PARSE_BAD_SIDE},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 B - 1", PARSE_BAD_SIDE},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4", PARSE_BAD_SIDE},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b", PARSE_BAD_HAND},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b 0P 1", PARSE_BAD_HAND},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b 19P 1", PARSE_BAD_HAND},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b 100P 1", PARSE_BAD_HAND},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b 2 1", PARSE_BAD_HAND},         // count without a piece
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b K 1", PARSE_BAD_HAND},         // kings never sit in hand
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b +P 1", PARSE_BAD_HAND},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b -P 1", PARSE_BAD_HAND},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b 2P3P 1", PARSE_BAD_HAND},      // the same kind twice
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b - 0", PARSE_BAD_MOVE_NUMBER},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b - -3", PARSE_BAD_MOVE_NUMBER},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b - +3", PARSE_BAD_MOVE_NUMBER},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b - one", PARSE_BAD_MOVE_NUMBER},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b - 99999999999999999999", PARSE_BAD_MOVE_NUMBER},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b - 1 moves", PARSE_BAD_MOVE_NUMBER},  // trailing garbage
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b - 1x", PARSE_BAD_MOVE_NUMBER},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b R2r 1", PARSE_TOO_MANY_PIECES},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b 5G 1", PARSE_TOO_MANY_PIECES},
        Rejection{"4k4/9/9/9/9/9/9/9/4K4 b 10P9p 1", PARSE_TOO_MANY_PIECES},
        // 18 pawns on the board and a tokin: promoted pieces count as their kind.
        Rejection{"lnsgkgsnl/1r5b1/ppppppppp/9/4+P4/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1", PARSE_TOO_MANY_PIECES},
        Rejection{"lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b +B 1", PARSE_BAD_HAND},
        Rejection{"lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b B 1", PARSE_TOO_MANY_PIECES},
        Rejection{"4k4/9/9/9/9/9/9/9/3KK4 b - 1", PARSE_TOO_MANY_PIECES},     // two sente kings
        Rejection{"3kk4/9/9/9/9/9/9/9/9 b - 1", PARSE_TOO_MANY_PIECES},       // two gote kings
        Rejection{"P3k4/9/9/9/9/9/9/9/4K4 b - 1", PARSE_DEAD_PIECE},          // sente pawn on rank 1
        Rejection{"L3k4/9/9/9/9/9/9/9/4K4 b - 1", PARSE_DEAD_PIECE},
        Rejection{"N3k4/9/9/9/9/9/9/9/4K4 b - 1", PARSE_DEAD_PIECE},
        Rejection{"4k4/N8/9/9/9/9/9/9/4K4 b - 1", PARSE_DEAD_PIECE},          // sente knight on rank 2
        Rejection{"4k4/9/9/9/9/9/9/9/p3K4 b - 1", PARSE_DEAD_PIECE},          // gote pawn on rank 9
        Rejection{"4k4/9/9/9/9/9/9/9/l3K4 b - 1", PARSE_DEAD_PIECE},
        Rejection{"4k4/9/9/9/9/9/9/n8/4K4 b - 1", PARSE_DEAD_PIECE},         // gote knight on rank 8
        // Two unpromoted pawns of a side on a file; a tokin, or the other side's pawn, is no second.
        Rejection{"4k4/9/4P4/9/4P4/9/9/9/4K4 b - 1", PARSE_TWO_PAWNS},
        Rejection{"4k4/4p4/9/9/9/9/4p4/9/4K4 b - 1", PARSE_TWO_PAWNS},
        Rejection{"lnsgkgsnl/1r5b1/ppppppppp/9/9/P8/PPPPPPPP1/1B5R1/LNSGKGSNL b - 1", PARSE_TWO_PAWNS},
        // The side that has just moved left its king attacked: by a rook, a knight, a distant bishop.
        Rejection{"4k4/9/9/9/4R4/9/9/9/4K4 b - 1", PARSE_KING_EXPOSED},
        Rejection{"4k4/9/9/9/9/9/3n5/9/4K4 w - 1", PARSE_KING_EXPOSED},
        Rejection{"4k4/9/9/9/b8/9/9/9/4K4 w - 1", PARSE_KING_EXPOSED}));
// clang-format on

TEST(SfenTest, ToleratesSurroundingWhitespace) {
  Position position;
  int side = -1;
  int move_number = -1;
  EXPECT_EQ(parse_sfen("  4k4/9/9/9/9/9/9/9/4K4   b  -  3 \r\n", position, side, move_number), PARSE_OK);
  EXPECT_EQ(move_number, 3);
}

// Squares are numbered rank by rank, nine to a rank: file 7 on rank g, the seventh, is 6 * 9 + 7 =
// 61, and 7f is 5 * 9 + 7 = 52. A drop has DROP_BASE plus the piece kind in place of a starting
// square.
struct UsiMove {
  const char* text;
  int from;
  int to;
  int promote;
};

void PrintTo(const UsiMove& move, std::ostream* out) { *out << move.text; }

class UsiMoveTest : public testing::TestWithParam<UsiMove> {};

// Formatting starts from the expected numbers and not from the parsed ones, so a mistake made the
// same way in both directions cannot cancel out.
TEST_P(UsiMoveTest, ParsesAndFormatsBothWays) {
  const UsiMove& move = GetParam();
  int from = -1;
  int to = -1;
  int promote = -1;
  ASSERT_EQ(parse_usi_move(move.text, from, to, promote), PARSE_OK) << move.text;
  EXPECT_EQ(from, move.from);
  EXPECT_EQ(to, move.to);
  EXPECT_EQ(promote, move.promote);
  char text[USI_MOVE_MAX];
  const int n = format_usi_move(move.from, move.to, move.promote, text);
  EXPECT_EQ(std::string(text), move.text);
  EXPECT_EQ(n, static_cast<int>(std::strlen(move.text)));
}

// The corner squares 1, 9, 73 and 81 catch a mix-up of files and ranks. No position is involved:
// the parser judges the form of a move and not whether a piece could make it.
INSTANTIATE_TEST_SUITE_P(
    Notation, UsiMoveTest,
    testing::Values(UsiMove{"7g7f", 61, 52, 0}, UsiMove{"8h2b+", 71, 11, 1},
                    UsiMove{"P*5e", DROP_BASE + FU, 41, 0}, UsiMove{"L*1i", DROP_BASE + KY, 73, 0},
                    UsiMove{"N*9a", DROP_BASE + KE, 9, 0}, UsiMove{"S*5e", DROP_BASE + GI, 41, 0},
                    UsiMove{"G*5e", DROP_BASE + KI, 41, 0}, UsiMove{"B*5e", DROP_BASE + KA, 41, 0},
                    UsiMove{"R*1a", DROP_BASE + HI, 1, 0}, UsiMove{"9i1a", 81, 1, 0},
                    UsiMove{"1a9i+", 1, 81, 1}));

// The text has to match in full: too short, too long, an extra space, files or ranks off the
// board, and the wrong letter case all fail. A king cannot be dropped, and a drop cannot carry a
// plus sign.
TEST(UsiMoveTextTest, RejectsWhatIsNotUsiAndWritesNothing) {
  for (const char* text : {"", "7g7", "7g7f++", "7g7f=", "7g7fx", "0g7f", "7j7f", "7g0f", "7G7F", "77",
                           "K*5e", "p*5e", "P*5e+", "P+5e", "P*5j", "P*0e", "*P5e", "7g 7f", "7g7f "}) {
    int from = -1;
    int to = -1;
    int promote = -1;
    EXPECT_EQ(parse_usi_move(text, from, to, promote), PARSE_BAD_MOVE) << '"' << text << '"';
    EXPECT_EQ(from, -1);
    EXPECT_EQ(to, -1);
    EXPECT_EQ(promote, -1);
  }
}

// A caller may pass on a drop whose promotion flag was never cleared; a plus sign written for it
// would give a text that the parser rejects.
TEST(UsiMoveTextTest, DropIsWrittenWithoutPromotionWhateverTheFlag) {
  char text[USI_MOVE_MAX];
  format_usi_move(DROP_BASE + FU, 41, 1, text);
  EXPECT_STREQ(text, "P*5e");
}

// Two kinds of failure are kept apart: a text that is no move at all gives PARSE_BAD_MOVE, while a
// well-formed move absent from the list gives PARSE_ILLEGAL_MOVE. Both return the index -1.
TEST(FindUsiMoveTest, FindsTheListedMoveOrSaysWhyNot) {
  // 2b takes with and without promotion, a drop whose flag holds leftovers, and a plain move.
  const int from[] = {71, 71, DROP_BASE + FU, 61};
  const int to[] = {11, 11, 41, 52};
  const int promote[] = {0, 1, 1, 0};
  struct Case {
    const char* text;
    int index;
    ParseStatus status;
  };
  // 8h2b and 8h2b+ share their squares and are told apart by the flag, giving entries 0 and 1.
  // P*5e finds entry 2 although its flag is 1, because the flag is not compared for drops. For
  // 7g7f+ the flag does count, and entry 3 does not promote.
  for (const Case& c : {Case{"8h2b", 0, PARSE_OK}, Case{"8h2b+", 1, PARSE_OK}, Case{"P*5e", 2, PARSE_OK},
                        Case{"7g7f", 3, PARSE_OK}, Case{"7g7f+", -1, PARSE_ILLEGAL_MOVE},
                        Case{"2g2f", -1, PARSE_ILLEGAL_MOVE}, Case{"L*5e", -1, PARSE_ILLEGAL_MOVE},
                        Case{"7g7", -1, PARSE_BAD_MOVE}, Case{"resign", -1, PARSE_BAD_MOVE}}) {
    ParseStatus status = PARSE_OK;
    EXPECT_EQ(find_usi_move(c.text, from, to, promote, 4, status), c.index) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
  }
  ParseStatus status = PARSE_OK;
  // The arrays still hold this move as entry 3, but a count of 0 means that none of their entries
  // may be looked at.
  EXPECT_EQ(find_usi_move("7g7f", from, to, promote, 0, status), -1);
  EXPECT_EQ(status, PARSE_ILLEGAL_MOVE);
}

TEST(ParseStatusTextTest, EveryStatusHasItsOwnText) {
  const ParseStatus all[] = {PARSE_OK,         PARSE_BAD_BOARD,       PARSE_BAD_SIDE,
                             PARSE_BAD_HAND,   PARSE_BAD_MOVE_NUMBER, PARSE_TOO_MANY_PIECES,
                             PARSE_DEAD_PIECE, PARSE_BAD_MOVE,        PARSE_ILLEGAL_MOVE};
  for (const ParseStatus a : all) {
    // Must come first and stop the test on failure, since strlen may not be given a null pointer.
    ASSERT_NE(parse_status_text(a), nullptr);
    EXPECT_GT(std::strlen(parse_status_text(a)), 0u);
    // Comparing each listed status with the other listed ones catches two that share a text, for
    // example after a line was copied and not changed.
    for (const ParseStatus b : all) {
      if (a != b) {
        EXPECT_STRNE(parse_status_text(a), parse_status_text(b));
      }
    }
  }
}

}  // namespace
