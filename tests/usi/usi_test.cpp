/*
 * Drives the USI command loop with text and checks both what it prints and the game and settings
 * it holds afterwards. A test either puts a whole script through run(), or keeps a Harness, whose
 * session stays open between commands so that its state can be read. Perft, bench and searches run
 * beside the loop: send_and_wait is for tests that need their result, while a plain send can
 * return with one still running. A refused position command is checked from two sides: the stored
 * game stays as it was, yet go no longer searches it.
 */
#include "usi/usi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "rules/notation.h"
#include "support/usi_harness.h"

namespace {

using usi_test::Harness;

// Returns once the loop meets quit or the end of the script, with the output of the entire session
// in one string. It suits exact comparisons of an exchange; the session itself can't be looked at
// here.
std::string run(const std::string& script) {
  std::istringstream in(script);
  std::ostringstream out;
  usi::run(in, out);
  return out.str();
}

// The side to move comes from the low bit of the ply, even for sente and odd for gote. The move
// number is always written as 1, so comparisons cover board, side and hands but say nothing about
// move counting.
std::string sfen_of(const usi::GameSetup& game) {
  char text[SFEN_MAX];
  format_sfen(game.position, game.ply & 1, 1, text);
  return text;
}

// Byte equality of both positions, plus both plies and the record. This is stricter than comparing
// SFENs: a game that reached the same board by other moves doesn't pass.
bool same_game(const usi::GameSetup& a, const usi::GameSetup& b) {
  return std::memcmp(a.origin, b.origin, sizeof(Position)) == 0 && a.origin_ply == b.origin_ply &&
         std::memcmp(a.position, b.position, sizeof(Position)) == 0 && a.ply == b.ply && a.record == b.record;
}

// Sente and gote kings stepping back and forth: no checks, so any number of them is legal.
std::string king_shuffle(int plies) {
  // Four plies bring both kings home, so the start position recurs every fourth ply. Each step
  // gets a space in front, ready to follow the word "moves": three plies give " 5i5h 5a5b 5h5i".
  static const char* const steps[] = {"5i5h", "5a5b", "5h5i", "5b5a"};
  std::string moves;
  for (int p = 0; p < plies; ++p) moves += std::string(" ") + steps[p % 4];
  return moves;
}

// The exact match also shows that usinewgame prints nothing, as the two readyok lines stand next
// to each other. The EvalFile default depends on the build, so the expected text asks
// engine::Options for it.
TEST(UsiTest, AnswersTheHandshakeWithTheOptions) {
  EXPECT_EQ(run("usi\nisready\nusinewgame\nisready\n"),
            "id name Tavikorun 0.9.0\nid author Tavikorun developers\n"
            "option name USI_Hash type spin default 64 min 1 max 4096\n"
            "option name USI_Ponder type check default false\n"
            "option name NetworkDelay type spin default 100 min 0 max 10000\n"
            "option name ResignScore type spin default -30000 min -30000 max 0\n"
            "option name Threads type spin default 1 min 1 max 256\n"
            "option name MultiPV type spin default 1 min 1 max 128\n"
            "option name SkillLevel type spin default 20 min 0 max 20\n"
            "option name EnteringKingRule type combo default CSARule27 var NoEnteringKing var CSARule24 var CSARule27\n"
            "option name EvalFile type filename default " +
                std::string(engine::Options{}.eval_file.empty() ? "<empty>" : "<default>") + "\n"  // a net built in
                "usiok\nreadyok\nreadyok\n");
}

TEST(UsiTest, StopsAtQuitOrAtTheEndOfInput) {
  EXPECT_EQ(run("quit\nisready\n"), "");
  // No newline ends this script: a last line cut off by the end of input is still carried out.
  EXPECT_EQ(run("isready"), "readyok\n");
  Harness h;
  // The false result tells the caller to leave its loop. It doesn't shut the session to further
  // lines, as the next check shows.
  EXPECT_FALSE(usi::handle_line(h.session, "quit"));
  EXPECT_TRUE(usi::handle_line(h.session, "isready"));
}

TEST(UsiTest, PlaysTheMovesOfAStartposCommand) {
  Harness h;
  EXPECT_EQ(h.send("position startpos moves 7g7f 3c3d 8h2b+\n"), "");
  EXPECT_EQ(sfen_of(h.session.game), "lnsgkgsnl/1r5+B1/pppppp1pp/6p2/9/2P6/PP1PPPPPP/7R1/LNSGKGSNL w B 1");
  EXPECT_EQ(h.session.game.origin_ply, 0);
  EXPECT_EQ(h.session.game.ply, 3);
  // Two bytes a move, destination before origin, with squares numbered (rank - 1) * 9 + file. So
  // 7g7f is 52 (5 * 9 + 7) and then 61 (6 * 9 + 7). A promotion adds 100 to the destination: 8h2b+
  // is 11 + 100 = 111, then 71. A zero byte ends the list.
  const std::uint8_t expected[] = {52, 61, 30, 21, 111, 71, 0};
  EXPECT_EQ(std::memcmp(h.session.game.record.data(), expected, sizeof(expected)), 0);

  // A position command replaces the game rather than adding to it: without moves the ply falls
  // back to 0 and the end mark moves to the front of the record.
  EXPECT_EQ(h.send("position startpos\n"), "");
  EXPECT_EQ(std::memcmp(h.session.game.position, initial_position, sizeof(Position)), 0);
  EXPECT_EQ(h.session.game.ply, 0);
  EXPECT_EQ(h.session.game.record[0], 0);
}

// Starting at ply 1 keeps odd plies for gote. The move made at ply p sits at bytes 2p and 2p + 1,
// so 3c3d lands at 2 and 3, 7g7f at 4 and 5, and the end mark at 6. Bytes 0 and 1 belong to no
// move here and are not checked.
TEST(UsiTest, SfenWithGoteToMoveStartsTheRecordAtPlyOne) {
  Harness h;
  h.send("position sfen lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1 moves 3c3d 7g7f\n");
  EXPECT_EQ(h.session.game.origin_ply, 1);
  EXPECT_EQ(h.session.game.ply, 3);
  EXPECT_EQ(h.session.game.record[2], 30);
  EXPECT_EQ(h.session.game.record[3], 21);
  EXPECT_EQ(h.session.game.record[4], 52);
  EXPECT_EQ(h.session.game.record[5], 61);
  EXPECT_EQ(h.session.game.record[6], 0);
  EXPECT_EQ(sfen_of(h.session.game), "lnsgkgsnl/1r5b1/pppppp1pp/6p2/9/2P6/PP1PPPPPP/1B5R1/LNSGKGSNL w - 1");
}

TEST(UsiTest, PerftListsEachRootMoveThenTheTotal) {
  Harness h;
  const std::vector<std::string> lines = lines_of(h.send_and_wait("position startpos\ngo perft 2\n"));
  // One line for each of the 30 root moves, an empty line, and the total: 30 + 1 + 1 = 32.
  ASSERT_EQ(lines.size(), 32u);
  for (int i = 0; i < 30; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    const std::size_t colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos) << line;
    int from = 0;
    int to = 0;
    int promote = 0;
    EXPECT_EQ(parse_usi_move(line.substr(0, colon), from, to, promote), PARSE_OK) << line;
    // The number after a root move counts the positions below it, here gote's 30 replies, which
    // makes the total 30 * 30 = 900.
    EXPECT_EQ(line.substr(colon + 2), "30") << line;
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), "7g7f: 30"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "2h1h: 30"), lines.end());
  EXPECT_EQ(lines[30], "");
  EXPECT_EQ(lines[31], "Nodes searched: 900");
}

// Only the total is compared, and it is the last line printed. In the puzzle the king and the pawn
// take two of the 81 squares, which leaves 79 for the gold; the pawn on 5c goes to 5b with or
// without promotion, so 79 + 2 = 81.
TEST(UsiTest, PerftCountsFromTheCurrentPosition) {
  Harness h;
  // The festival position, gote to move.
  EXPECT_EQ(
      lines_of(h.send_and_wait("position sfen l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1\n"
                      "go perft 2\n"))
          .back(),
      "Nodes searched: 28684");
  // A mate puzzle without a sente king: 79 gold drops and the pawn's two moves.
  EXPECT_EQ(lines_of(h.send_and_wait("position sfen 4k4/9/4P4/9/9/9/9/9/9 b G2r2b3g4s4n4l17p 1\ngo perft 1\n")).back(),
            "Nodes searched: 81");
}

// A position command without its newline, which the tests add, and a text looked for anywhere in
// the reply. A short text such as "sfen" leaves the rest of the wording free to change.
struct Rejected {
  const char* command;
  const char* says;  // part of the info string
};

// Holds no state of its own; it ties the list of bad commands to both tests below, so a command
// added to the list is run through each of them.
class UsiRejectionTest : public testing::TestWithParam<Rejected> {};

TEST_P(UsiRejectionTest, KeepsThePreviousPosition) {
  Harness h;
  h.send("position startpos moves 7g7f 3c3d\n");
  // A copy, not a reference, since the session's game is what the bad command might alter. Several
  // of the bad lists begin with legal moves, as in "2g2f 8c8d xyz": those must not be left half
  // played.
  const usi::GameSetup before = h.session.game;
  const std::vector<std::string> lines = lines_of(h.send(std::string(GetParam().command) + "\n"));
  // One reply for the whole command, however much of it is wrong.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("info string ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().says), std::string::npos) << lines[0];
  EXPECT_TRUE(same_game(h.session.game, before));
}

// After a refused position the GUI's game is unknown: go searches nothing
// stale, says why and resigns (go mate finds no mate) until a position is taken.
TEST_P(UsiRejectionTest, LeavesNothingToSearch) {
  Harness h;
  h.send("position startpos moves 7g7f 3c3d\n");
  h.send(std::string(GetParam().command) + "\n");
  // The refusal holds for go after go: no position command comes between these, nor before the
  // waiting ones below.
  for (const char* go : {"go depth 3", "go btime 0 wtime 0 byoyomi 100", "go mate 100"}) {
    const std::string answer = h.send_and_wait(std::string(go) + "\n");
    EXPECT_NE(answer.find("info string go: the last position command was refused"), std::string::npos) << answer;
    // go mate has its own form of answer, so the prefix to look for and the expected line both
    // depend on the kind of go.
    const bool mate = std::string(go).find("mate") != std::string::npos;
    EXPECT_EQ(lines_starting(answer, mate ? "checkmate" : "bestmove"),
              std::vector<std::string>{mate ? "checkmate nomate" : "bestmove resign"})
        << go << "\n" << answer;
  }
  // go infinite and go ponder wait for stop or ponderhit, as with any position.
  const struct {
    const char* go;
    const char* end;
  } waits[] = {{"go infinite", "stop"}, {"go ponder btime 0 wtime 0 byoyomi 100", "ponderhit"}};
  for (const auto& w : waits) {
    // The isready behind the go shows that the loop still takes commands while the answer is held
    // back. The reason is printed at once; bestmove has to wait for the command that ends the
    // wait.
    const std::string waiting = h.send(std::string(w.go) + "\nisready\n");
    EXPECT_NE(waiting.find("info string go: the last position command was refused"), std::string::npos)
        << waiting;
    EXPECT_EQ(waiting.find("bestmove"), std::string::npos) << w.go << "\n" << waiting;
    EXPECT_EQ(lines_starting(h.send_and_wait(std::string(w.end) + "\n"), "bestmove"),
              std::vector<std::string>{"bestmove resign"})
        << w.go;
  }
  // An accepted position lifts the refusal, so an ordinary search must no longer resign.
  h.send("position startpos moves 7g7f\n");
  EXPECT_EQ(lines_starting(h.send_and_wait("go depth 2\n"), "bestmove resign").size(), 0u);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Rejected. Without it a failing case would be shown as raw bytes instead of its command.
void PrintTo(const Rejected& rejected, std::ostream* out) { *out << rejected.command; }

// Moves are numbered from 1 in the messages, and text that can't be read as a move is told apart
// from a move that breaks the rules. In the 8h2b+ case gote's pawn still stands on 3c and blocks
// the bishop's diagonal; with 3c3d played instead, as in the startpos test above, the same move is
// legal.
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
                    Rejected{"position sfen 4k4/9/4P4/9/4P4/9/9/9/4K4 b - 1",
                             "bad sfen: two unpromoted pawns of one side on a file"},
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
  Harness h;
  EXPECT_EQ(h.send(chase + "\n"), "");
  // Gote moves first, so the game starts at ply 1, and 11 moves bring it to 12 with sente to move.
  EXPECT_EQ(h.session.game.ply, 12);
  const std::string perft = h.send_and_wait("go perft 1\n");
  // Playing 2i1i now would bring the position up a fourth time by checks alone, so perft must
  // leave it out. The count of earlier positions has to start from the SFEN itself: from the moves
  // alone this would be only the third time. Other rook moves such as 2i3i stay legal.
  EXPECT_EQ(perft.find("2i1i:"), std::string::npos) << perft;
  EXPECT_NE(perft.find("2i3i: 1"), std::string::npos) << perft;

  const std::string answer = h.send(chase + " 2i1i\n");
  // The position command applies the same rule as perft. The 12 in the message is the move's place
  // in the list; the ply stays 12 because the earlier game is kept.
  EXPECT_EQ(answer, "info string position rejected: move 12 (2i1i): not a legal move\n");
  EXPECT_EQ(h.session.game.ply, 12);
}

TEST(UsiTest, MoveListsEndAtTheLengthOfTheRecord) {
  Harness h;
  const std::string kings = "position sfen 4k4/9/9/9/9/9/9/9/4K4 b - 1 moves";
  EXPECT_EQ(h.send(kings + king_shuffle(MAX_PLIES) + "\n"), "");
  EXPECT_EQ(h.session.game.ply, MAX_PLIES);
  // A full record still has room for its end mark, just after the two bytes of the last move.
  EXPECT_EQ(h.session.game.record[2 * MAX_PLIES], 0);
  const usi::GameSetup full = h.session.game;

  // One ply too many refuses the whole list; it is not cut to the length that fits.
  const std::string too_long = h.send(kings + king_shuffle(MAX_PLIES + 1) + "\n");
  EXPECT_NE(too_long.find("info string position rejected: move 3001"), std::string::npos) << too_long;
  EXPECT_TRUE(same_game(h.session.game, full));
  // No room to count further either.
  EXPECT_EQ(h.send("go perft 1\n").rfind("info string ", 0), 0u);
}

TEST(UsiTest, IgnoresOrAnswersGarbageWithoutHarm) {
  Harness h;
  h.send("position startpos moves 7g7f\n");
  const usi::GameSetup before = h.session.game;
  const std::string huge_number = "go perft 99999999999999999999999999999";
  // One session takes all of these in turn, so a line that did change something would show up in
  // the checks after it. Numbers are tried just outside their range (perft 0 and 33, bench 0 and
  // 65), too large for any integer type, and with trailing text; option names must match in case,
  // as usi_hash shows.
  for (const std::string& line : {std::string(""),
                                  std::string("   "),
                                  std::string("\t\r"),
                                  std::string("hello world"),
                                  std::string("usi2"),
                                  std::string("\x01\x02\xff"),
                                  std::string(100000, 'x'),
                                  std::string("go perft"),
                                  std::string("go perft 0"),
                                  std::string("go perft -3"),
                                  std::string("go perft 2.5"),
                                  std::string("go perft x"),
                                  std::string("go perft 1 2"),
                                  std::string("go perft 33"),
                                  std::string("go perft +3"),
                                  huge_number,
                                  std::string("stop"),
                                  std::string("ponderhit"),
                                  std::string("gameover"),
                                  std::string("gameover win"),
                                  std::string("bench x"),
                                  std::string("bench 0"),
                                  std::string("bench 65"),
                                  std::string("bench 1 2"),
                                  std::string("setoption"),
                                  std::string("setoption name"),
                                  std::string("setoption value 3"),
                                  std::string("setoption name Foo value 1"),
                                  std::string("setoption name USI_Hash"),
                                  std::string("setoption name USI_Hash value abc"),
                                  std::string("setoption name USI_Hash value 0"),
                                  std::string("setoption name usi_hash value 16"),
                                  std::string("setoption name USI_Hash value 99999999999999999999999"),
                                  std::string("setoption name USI_Ponder value yes"),
                                  std::string("setoption name Threads value 0"),
                                  "position startpos moves" + std::string(20000, ' ') + "9z9z"}) {
    const std::string answer = h.send(line + "\n");
    // Silence is accepted too, but any reply has to be an info string. In particular, stop and
    // ponderhit with no search running must not produce a bestmove.
    for (const std::string& reply : lines_of(answer)) EXPECT_EQ(reply.rfind("info string ", 0), 0u) << reply;
    EXPECT_TRUE(same_game(h.session.game, before)) << line.substr(0, 40);
    // These are the values a new session starts with, so a bad setoption must neither store its
    // value nor clamp it into range.
    EXPECT_EQ(h.session.settings.engine.hash_mb, 64) << line.substr(0, 40);
    EXPECT_FALSE(h.session.settings.ponder) << line.substr(0, 40);
    EXPECT_EQ(h.session.settings.engine.threads, 1) << line.substr(0, 40);
  }
  EXPECT_EQ(h.send("isready\n"), "readyok\n");
  EXPECT_EQ(h.send("position startpos\ngo perft 0\n"),
            "info string go perft needs a positive whole number of plies\n");
}

TEST(UsiTest, PrintsTheBoardAndItsSfen) {
  Harness h;
  h.send(
      "position sfen l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 124 moves G*2c\n");
  // The position was given with gote to move at number 124. After the drop on 2c the gold is gone
  // from gote's hand (gsn5p becomes sn5p), sente is to move and the number is 125.
  EXPECT_EQ(h.send("d\n"),
            "gote hand: sn5p\n"
            "  9  8  7  6  5  4  3  2  1\n"
            "  l  .  .  .  .  .  .  n  l  a\n"
            "  .  .  .  .  . +P  .  g  k  b\n"
            "  .  .  n  p  .  S  .  g  .  c\n"
            "  p  .  p  .  .  .  .  P  p  d\n"
            "  .  .  .  P  .  .  S  p  .  e\n"
            "  .  P  P  b  .  .  P  .  P  f\n"
            "  P  .  .  .  .  .  G  S  .  g\n"
            "  R  .  .  .  .  .  .  .  .  h\n"
            "  L  N  .  .  .  .  b  K  L  i\n"
            "sente hand: RG\n"
            "side to move: sente\n"
            "sfen l6nl/5+P1gk/2np1S1g1/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL b RGsn5p 125\n");
}

// A long perft or bench runs beside the command loop: isready is answered at
// once, stop ends it (saying so), quit ends it and the session.
TEST(UsiTest, LongPerftAndBenchLeaveTheCommandLoopFree) {
  // Both commands are meant to be far from done when the next line arrives. The exact match with
  // "readyok" would fail if the loop waited for them or if they printed something first.
  for (const std::string& command : {std::string("position startpos\ngo perft 9\n"), std::string("bench 60\n")}) {
    Harness h;
    EXPECT_EQ(h.send(command + "isready\n"), "readyok\n") << command;
    const std::string stopped = h.send_and_wait("stop\n");
    EXPECT_TRUE(stopped.find("go perft stopped") != std::string::npos ||
                stopped.find("bench stopped") != std::string::npos)
        << stopped;
    EXPECT_EQ(stopped.find("Nodes searched: "), std::string::npos) << "a stopped perft has no total";
    // Started a second time so that quit, unlike the stop above, meets a run in progress. The
    // harness is then destroyed straight after.
    h.send(command);
    EXPECT_FALSE(usi::handle_line(h.session, "quit"));
  }
}

// The move number counts on from the SFEN's by one a ply, up to the largest
// that an SFEN may give, where it stays.
TEST(UsiTest, TheBoardsMoveNumberStopsAtTheLargestAnSfenMayHold) {
  // The largest number is 2147483647, that is 2^31 - 1. From 2147483646 one move reaches it; from
  // 2147483647 three moves leave it there instead of overflowing.
  const struct {
    const char* number;
    const char* moves;
    const char* shown;
  } cases[] = {
      {"1", " moves 7g7f 3c3d", "3"},
      {"2147483646", "", "2147483646"},
      {"2147483646", " moves 7g7f", "2147483647"},
      {"2147483647", "", "2147483647"},
      {"2147483647", " moves 7g7f", "2147483647"},
      {"2147483647", " moves 7g7f 3c3d 2g2f", "2147483647"},
  };
  const std::string start = "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - ";
  for (const auto& c : cases) {
    Harness h;
    h.send("position sfen " + start + c.number + c.moves + "\n");
    const std::vector<std::string> sfen = lines_starting(h.send("d\n"), "sfen ");
    ASSERT_EQ(sfen.size(), 1u) << c.number << c.moves;
    // The move number is the last field of the SFEN, so it starts after the last space.
    const std::string shown = sfen[0].substr(sfen[0].find_last_of(' ') + 1);
    EXPECT_EQ(shown, c.shown) << c.number << c.moves;
    // What `d` prints is an SFEN that a position command takes back.
    EXPECT_EQ(h.send("position " + sfen[0] + "\n"), "") << sfen[0];
  }
}

TEST(UsiTest, BenchPrintsTheNodeCountTheSameEachTime) {
  Harness h;
  const std::string first = h.send_and_wait("bench 2\n");
  const std::vector<std::string> nodes = lines_starting(first, "Nodes searched");
  ASSERT_EQ(nodes.size(), 1u) << first;
  // The speed differs from run to run, so only the presence of its line is checked; the node line
  // is kept whole and compared with that of the second bench.
  EXPECT_EQ(lines_starting(first, "Nodes/second").size(), 1u) << first;
  // A changed hash size must not change the signature.
  h.send("setoption name USI_Hash value 2\n");
  EXPECT_EQ(lines_starting(h.send_and_wait("bench 2\n"), "Nodes searched"), nodes);
}

}  // namespace
