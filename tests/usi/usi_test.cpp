#include "usi/usi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "rules/notation.h"

namespace {

// Feeds `script` line by line to the session and returns everything answered.
std::string send(usi::Session& session, const std::string& script) {
  std::istringstream in(script);
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line) && usi::handle_line(session, line, out)) {
  }
  return out.str();
}

std::string run(const std::string& script) {
  std::istringstream in(script);
  std::ostringstream out;
  usi::run(in, out);
  return out.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string sfen_of(const usi::Session& session) {
  char text[SFEN_MAX];
  format_sfen(session.position, session.ply & 1, 1, text);
  return text;
}

bool same_game(const usi::Session& a, const usi::Session& b) {
  return std::memcmp(a.origin, b.origin, sizeof(Position)) == 0 && a.origin_ply == b.origin_ply &&
         std::memcmp(a.position, b.position, sizeof(Position)) == 0 && a.ply == b.ply && a.record == b.record;
}

// Sente and gote kings stepping back and forth: no checks, so any number of them is legal.
std::string king_shuffle(int plies) {
  static const char* const steps[] = {"5i5h", "5a5b", "5h5i", "5b5a"};
  std::string moves;
  for (int p = 0; p < plies; ++p) moves += std::string(" ") + steps[p % 4];
  return moves;
}

TEST(UsiTest, AnswersTheHandshake) {
  EXPECT_EQ(run("usi\nisready\nusinewgame\nisready\n"),
            "id name Tavikorun\nid author Tavikorun developers\nusiok\nreadyok\nreadyok\n");
}

TEST(UsiTest, StopsAtQuitOrAtTheEndOfInput) {
  EXPECT_EQ(run("quit\nisready\n"), "");
  EXPECT_EQ(run("isready"), "readyok\n");
  usi::Session session;
  std::ostringstream out;
  EXPECT_FALSE(usi::handle_line(session, "quit", out));
  EXPECT_TRUE(usi::handle_line(session, "isready", out));
}

TEST(UsiTest, PlaysTheMovesOfAStartposCommand) {
  usi::Session session;
  EXPECT_EQ(send(session, "position startpos moves 7g7f 3c3d 8h2b+\n"), "");
  EXPECT_EQ(sfen_of(session), "lnsgkgsnl/1r5+B1/pppppp1pp/6p2/9/2P6/PP1PPPPPP/7R1/LNSGKGSNL w B 1");
  EXPECT_EQ(session.origin_ply, 0);
  EXPECT_EQ(session.ply, 3);
  const std::uint8_t expected[] = {52, 61, 30, 21, 111, 71, 0};
  EXPECT_EQ(std::memcmp(session.record.data(), expected, sizeof(expected)), 0);

  EXPECT_EQ(send(session, "position startpos\n"), "");
  EXPECT_EQ(std::memcmp(session.position, initial_position, sizeof(Position)), 0);
  EXPECT_EQ(session.ply, 0);
  EXPECT_EQ(session.record[0], 0);
}

TEST(UsiTest, SfenWithGoteToMoveStartsTheRecordAtPlyOne) {
  usi::Session session;
  send(session,
       "position sfen lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1 moves 3c3d 7g7f\n");
  EXPECT_EQ(session.origin_ply, 1);
  EXPECT_EQ(session.ply, 3);
  EXPECT_EQ(session.record[2], 30);
  EXPECT_EQ(session.record[3], 21);
  EXPECT_EQ(session.record[4], 52);
  EXPECT_EQ(session.record[5], 61);
  EXPECT_EQ(session.record[6], 0);
  EXPECT_EQ(sfen_of(session), "lnsgkgsnl/1r5b1/pppppp1pp/6p2/9/2P6/PP1PPPPPP/1B5R1/LNSGKGSNL w - 1");
}

TEST(UsiTest, PerftListsEachRootMoveThenTheTotal) {
  usi::Session session;
  const std::vector<std::string> lines = lines_of(send(session, "position startpos\ngo perft 2\n"));
  ASSERT_EQ(lines.size(), 32u);
  for (int i = 0; i < 30; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    const std::size_t colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos) << line;
    int from = 0;
    int to = 0;
    int promote = 0;
    EXPECT_EQ(parse_usi_move(line.substr(0, colon), from, to, promote), PARSE_OK) << line;
    EXPECT_EQ(line.substr(colon + 2), "30") << line;
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), "7g7f: 30"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "2h1h: 30"), lines.end());
  EXPECT_EQ(lines[30], "");
  EXPECT_EQ(lines[31], "Nodes searched: 900");
}

TEST(UsiTest, PerftCountsFromTheCurrentPosition) {
  usi::Session session;
  // The festival position, gote to move.
  EXPECT_EQ(
      lines_of(send(session,
                    "position sfen l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1\n"
                    "go perft 2\n"))
          .back(),
      "Nodes searched: 28684");
  // A mate puzzle without a sente king: 79 gold drops and the pawn's two moves.
  EXPECT_EQ(lines_of(send(session, "position sfen 4k4/9/4P4/9/9/9/9/9/9 b G2r2b3g4s4n4l17p 1\ngo perft 1\n"))
                .back(),
            "Nodes searched: 81");
}

struct Rejected {
  const char* command;
  const char* says;  // part of the info string
};

class UsiRejectionTest : public testing::TestWithParam<Rejected> {};

TEST_P(UsiRejectionTest, KeepsThePreviousPosition) {
  usi::Session session;
  send(session, "position startpos moves 7g7f 3c3d\n");
  const usi::Session before = session;
  const std::vector<std::string> lines = lines_of(send(session, std::string(GetParam().command) + "\n"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("info string ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().says), std::string::npos) << lines[0];
  EXPECT_TRUE(same_game(session, before));
}

void PrintTo(const Rejected& rejected, std::ostream* out) { *out << rejected.command; }

INSTANTIATE_TEST_SUITE_P(
    BadCommands, UsiRejectionTest,
    testing::Values(Rejected{"position startpos moves 7g7f 7g7f", "move 2 (7g7f): not a legal move"},
                    Rejected{"position startpos moves 2g2f 8c8d xyz",
                             "move 3 (xyz): not a move in USI notation"},
                    Rejected{"position startpos moves P*5e", "move 1 (P*5e): not a legal move"},
                    Rejected{"position startpos moves 5i5h 5a5b 5h5i+", "move 3 (5h5i+): not a legal move"},
                    Rejected{"position startpos moves 7g7f 8c8d 8h2b+", "move 3 (8h2b+): not a legal move"},
                    Rejected{"position sfen 4k4/9/9/9/9/9/9/9/4K4 w - 1 moves 5i5h", "move 1 (5i5h)"},
                    Rejected{"position sfen 4k4/9/9 b - 1", "bad sfen"},
                    Rejected{"position sfen 4k4/9/9/9/9/9/9/9/4K4 b - 1 2 moves 5i5h", "bad sfen"},
                    Rejected{"position sfen moves 7g7f", "sfen"}, Rejected{"position sfen", "sfen"},
                    Rejected{"position", "startpos or sfen"}, Rejected{"position start", "startpos or sfen"},
                    Rejected{"position startpos 7g7f", "7g7f"}));

TEST(UsiTest, MovesAndPerftFollowThePerpetualCheckRuleFromTheSfen) {
  // Gote to move, its king in check from the rook on 1i. The rook follows the
  // king between files 1 and 2, checking every time; the position after 2i1i
  // has then stood three times (the SFEN itself, and after moves 4 and 8).
  const std::string chase =
      "position sfen 8k/9/9/9/9/9/9/9/K7R w - 1 moves 1a2a 1i2i 2a1a 2i1i 1a2a 1i2i 2a1a 2i1i 1a2a 1i2i 2a1a";
  usi::Session session;
  EXPECT_EQ(send(session, chase + "\n"), "");
  EXPECT_EQ(session.ply, 12);
  const std::string perft = send(session, "go perft 1\n");
  EXPECT_EQ(perft.find("2i1i:"), std::string::npos) << perft;
  EXPECT_NE(perft.find("2i3i: 1"), std::string::npos) << perft;

  const std::string answer = send(session, chase + " 2i1i\n");
  EXPECT_EQ(answer, "info string position rejected: move 12 (2i1i): not a legal move\n");
  EXPECT_EQ(session.ply, 12);
}

TEST(UsiTest, MoveListsEndAtTheLengthOfTheRecord) {
  usi::Session session;
  const std::string kings = "position sfen 4k4/9/9/9/9/9/9/9/4K4 b - 1 moves";
  EXPECT_EQ(send(session, kings + king_shuffle(MAX_PLIES) + "\n"), "");
  EXPECT_EQ(session.ply, MAX_PLIES);
  EXPECT_EQ(session.record[2 * MAX_PLIES], 0);
  const usi::Session full = session;

  const std::string too_long = send(session, kings + king_shuffle(MAX_PLIES + 1) + "\n");
  EXPECT_NE(too_long.find("info string position rejected: move 3001"), std::string::npos) << too_long;
  EXPECT_TRUE(same_game(session, full));
  // No room to count further either.
  EXPECT_EQ(send(session, "go perft 1\n").rfind("info string ", 0), 0u);
}

TEST(UsiTest, IgnoresOrAnswersGarbageWithoutHarm) {
  usi::Session session;
  send(session, "position startpos moves 7g7f\n");
  const usi::Session before = session;
  const std::string huge_number = "go perft 99999999999999999999999999999";
  for (const std::string& line :
       {std::string(""), std::string("   "), std::string("\t\r"), std::string("hello world"),
        std::string("usi2"), std::string("\x01\x02\xff"), std::string(100000, 'x'), std::string("go"),
        std::string("go perft"), std::string("go perft 0"), std::string("go perft -3"),
        std::string("go perft 2.5"), std::string("go perft x"), std::string("go perft 1 2"),
        std::string("go perft 33"), huge_number,
        "position startpos moves" + std::string(20000, ' ') + "9z9z"}) {
    const std::string answer = send(session, line + "\n");
    for (const std::string& reply : lines_of(answer)) EXPECT_EQ(reply.rfind("info string ", 0), 0u) << reply;
    EXPECT_TRUE(same_game(session, before)) << line.substr(0, 40);
  }
  EXPECT_EQ(send(session, "isready\n"), "readyok\n");
  EXPECT_EQ(send(session, "go perft 0\n"), "info string go perft needs a positive whole number of plies\n");
}

}  // namespace
