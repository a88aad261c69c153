// Searches through the command loop: the answers, their legality, and the
// flow of stop, ponderhit, gameover, quit and new commands while a search runs.
// Searches are kept shallow (depth or node limits) or ended by the test itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "support/usi_harness.h"
#include "usi/usi.h"

namespace {

using usi_test::Harness;

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// Accepts an optional leading minus and then digits alone. The minus is skipped only when
// something follows it, so "-" fails, since its sign is then tested as a digit. An empty word
// fails the size test, "-5" passes and "+5" does not.
bool is_number(const std::string& word) {
  const std::size_t start = word.size() > 1 && word[0] == '-' ? 1 : 0;
  return word.size() > start && word.find_first_not_of("0123456789", start) == std::string::npos;
}

// info depth D seldepth S score cp|mate X [lowerbound|upperbound] nodes N nps N time T hashfull H pv m1 m2
// ... or, for the root move searched, info depth D currmove M currmovenumber N.
bool is_info_line(const std::string& line) {
  std::vector<std::string> w = words_of(line);
  if (w.size() == 7 && w[0] == "info" && w[1] == "depth" && is_number(w[2]) && w[3] == "currmove" &&
      w[5] == "currmovenumber" && is_number(w[6])) {
    int from = 0, to = 0, promote = 0;
    return parse_usi_move(w[4], from, to, promote) == PARSE_OK;
  }
  if (w.size() > 8 && (w[8] == "lowerbound" || w[8] == "upperbound")) w.erase(w.begin() + 8);
  const char* const keys[] = {"info", "depth", "", "seldepth", "", "score",    "", "",  "nodes",
                              "",     "nps",   "", "time",     "", "hashfull", "", "pv"};
  if (w.size() < std::size(keys) + 1) return false;
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    if (i == 6) {
      if (w[i] != "cp" && w[i] != "mate") return false;
    } else if (*keys[i] == 0) {
      if (!is_number(w[i])) return false;
    } else if (w[i] != keys[i]) {
      return false;
    }
  }
  for (std::size_t i = std::size(keys); i < w.size(); ++i) {
    int from = 0, to = 0, promote = 0;
    if (parse_usi_move(w[i], from, to, promote) != PARSE_OK) return false;
  }
  return true;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

class SearchFlowTest : public testing::Test {
 protected:
  // gtest builds a new fixture for each test, so this runs on a session of its own. The isready
  // leaves exactly "readyok\n" in the text, which output() cuts off by length. If another command
  // here came to write something, output() would cut in the wrong place.
  void SetUp() override { h.send("setoption name USI_Hash value 4\nisready\nusinewgame\n"); }

  // Everything written since the set-up.
  std::string output() { return h.text().substr(std::string("readyok\n").size()); }

  Harness h;
};

// The one bestmove of `text`, checked to name a legal move of the game's
// position (and its ponder move one of the position after it).
void expect_legal_answer(Harness& h, const std::string& text, const std::string& position_command) {
  // The count must be exactly one, so a text that spans several searches fails here. Callers cut
  // the text or use a new harness to keep a single answer in it.
  const std::vector<std::string> answers = lines_starting(text, "bestmove");
  ASSERT_EQ(answers.size(), 1u) << text;
  const std::vector<std::string> words = words_of(answers[0]);
  ASSERT_GE(words.size(), 2u);
  // The legal moves come from the session's game as it stands now, so the caller must not have
  // sent another position since the search. A "bestmove resign" fails here too, because resign is
  // not in the list of moves.
  EXPECT_TRUE(contains(usi_test::legal_moves(h.session.game), words[1])) << answers[0];
  if (words.size() == 4) {
    EXPECT_EQ(words[2], "ponder");
    // The best move is appended to the same command. "position startpos" needs the keyword and
    // becomes "position startpos moves 7g7f", while a command that already has a move list needs
    // just a space before the next move.
    const std::string moves = position_command.find(" moves ") == std::string::npos ? " moves " : " ";
    // Playing the best move gives the position in which the ponder move has to be legal. It also
    // leaves the session one move further on, so a caller that goes on must send its position
    // again.
    EXPECT_EQ(h.send(position_command + moves + words[1] + "\n"), "");
    EXPECT_TRUE(contains(usi_test::legal_moves(h.session.game), words[3])) << answers[0];
  } else {
    EXPECT_EQ(words.size(), 2u) << answers[0];
  }
}

struct AnswerCase {
  const char* position;
  const char* go;
};

// gtest finds this overload by the type of its argument and uses it to name the failing case.
// Without it the parameter would be shown as raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.position << " / " << c.go; }

class AnswerTest : public SearchFlowTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, InfoLinesThenALegalBestmove) {
  // Kept without a line end, because expect_legal_answer later extends the same command with the
  // best move.
  const std::string position = std::string("position ") + GetParam().position;
  h.send(position + "\n" + GetParam().go + "\n");
  // The search runs beside the command loop and send() may return before it is done. Reading the
  // output without this wait could miss the bestmove.
  usi::wait_for_search(h.session);
  const std::string text = output();
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_FALSE(lines.empty());
  // The last line is left out, since that is where the bestmove belongs. A bestmove that came
  // earlier, or another kind of line in between, fails as a malformed info line.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_TRUE(is_info_line(lines[i])) << lines[i];
  EXPECT_GE(lines.size(), 2u) << "no info line";
  expect_legal_answer(h, text, position);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, AnswerTest,
    testing::Values(
        AnswerCase{"startpos", "go depth 2"}, AnswerCase{"startpos moves 7g7f 3c3d 8h2b+", "go depth 3"},
        AnswerCase{"sfen l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1",
                   "go nodes 3000"},
        AnswerCase{"sfen 8l/1l+R2P3/p2pBG1pp/kps1p4/Nn1P2G2/P1P1P2PP/1PS6/1KSG3+r1/LN2+p3L w Sbgn3p 124",
                   "go depth 2"},
        // No sente king: a mate puzzle.
        AnswerCase{"sfen 4k4/9/4P4/9/9/9/9/9/9 b G2r2b3g4s4n4l17p 1", "go depth 2"},
        AnswerCase{"startpos", "go btime 0 wtime 0 byoyomi 200"}, AnswerCase{"startpos", "go movetime 50"},
        // Deep enough for root windows that fail high and low.
        AnswerCase{"sfen ln1g5/1ks4G1/ppp4pl/3p2P1p/2P1p2P1/2b2P3/PPNPP1N1P/2G3GR1/L1S2K2L b R2SN2Pb 57",
                   "go depth 10"}));

// The root's window failures are bound lines; once the search has run a
// second, each root move is announced as it is searched; the last line
// before bestmove has the move played and the whole search's count.
TEST_F(SearchFlowTest, InfoLinesTellBoundsCurrentMovesAndTheWholeSearch) {
  h.send(
      "position sfen ln1g5/1ks4G1/ppp4pl/3p2P1p/2P1p2P1/2b2P3/PPNPP1N1P/2G3GR1/L1S2K2L b R2SN2Pb 57\n"
      "go infinite\n");
  h.wait_for_output(" currmovenumber ");
  h.send("stop\n");
  const std::vector<std::string> lines = lines_of(output());
  ASSERT_GE(lines.size(), 2u);
  int lower = 0, upper = 0, current = 0;
  for (const std::string& line : lines) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() > 8 && w[8] == "lowerbound") ++lower;
    if (w.size() > 8 && w[8] == "upperbound") ++upper;
    if (w.size() == 7 && w[3] == "currmove") {
      ++current;
      EXPECT_TRUE(contains(usi_test::legal_moves(h.session.game), w[4])) << line;
      EXPECT_GE(std::stoi(w[6]), 1) << line;
    }
  }
  EXPECT_GT(lower + upper, 0);
  EXPECT_GT(current, 0);
  const std::vector<std::string> last = words_of(lines[lines.size() - 2]);
  const std::vector<std::string> answer = words_of(lines.back());
  ASSERT_EQ(answer[0], "bestmove");
  ASSERT_TRUE(is_info_line(lines[lines.size() - 2])) << lines[lines.size() - 2];
  ASSERT_GT(last.size(), 17u);
  EXPECT_EQ(last[17], answer[1]);  // the line's first move is the move played
  // Its count and time are the whole search's: no line before has more.
  for (const std::string& line : lines) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() <= 13 || w[3] == "currmove") continue;
    const std::size_t at = w[8] == "nodes" ? 9 : 10;  // after a bound word, one further
    EXPECT_LE(std::stoll(w[at]), std::stoll(last[9])) << line;
    EXPECT_LE(std::stoll(w[at + 4]), std::stoll(last[13])) << line;
  }
}

// The gold on 1b checks the king on 1a and covers 2a and 2b, and the pawn on 1c guards the gold
// against capture. Gote's hand is empty and no move is left, so the answer is resign in place of a
// move.
TEST_F(SearchFlowTest, AMatedSideResigns) {
  h.send("position sfen 8k/8G/8P/9/9/9/9/9/K8 w - 1\ngo depth 2\n");
  usi::wait_for_search(h.session);
  EXPECT_EQ(lines_starting(output(), "bestmove"), std::vector<std::string>{"bestmove resign"});
}

TEST_F(SearchFlowTest, StopAnswersAnInfiniteSearch) {
  h.send("position startpos moves 7g7f\ngo infinite\nisready\n");
  // This is read while the search is still running. The readyok counted next is the one asked for
  // during the search, as output() has dropped the one from the set-up.
  EXPECT_TRUE(lines_starting(output(), "bestmove").empty());
  EXPECT_EQ(lines_starting(output(), "readyok").size(), 1u);
  h.send("stop\n");
  // There is no wait after the stop, so the test also requires the bestmove to be written by the
  // time send() returns.
  expect_legal_answer(h, output(), "position startpos moves 7g7f");
  // A second stop has nothing left to answer.
  const std::size_t before = h.text().size();
  h.send("stop\nponderhit\n");
  EXPECT_EQ(h.text().size(), before);
}

// A search to depth 2 can be over well before the ponderhit arrives. The answer must be held back
// even then, because a bestmove may not be sent while the GUI is still pondering.
TEST_F(SearchFlowTest, PonderWaitsForPonderhitThenAnswers) {
  h.send("position startpos\ngo ponder depth 2\nisready\n");
  EXPECT_TRUE(lines_starting(output(), "bestmove").empty());
  EXPECT_EQ(lines_starting(output(), "readyok").size(), 1u);
  h.send("ponderhit\n");
  usi::wait_for_search(h.session);
  expect_legal_answer(h, output(), "position startpos");
}

TEST_F(SearchFlowTest, StopAlsoEndsPondering) {
  h.send("position startpos\ngo ponder btime 0 wtime 0 byoyomi 1000\nstop\n");
  expect_legal_answer(h, output(), "position startpos");
}

// handle_line returns true to carry on and false to leave the loop. The bestmove is looked for
// straight after quit, without a wait, so quit has to finish the running search before it returns.
TEST_F(SearchFlowTest, QuitEndsTheSearchAndTheLoop) {
  EXPECT_EQ(usi::handle_line(h.session, "go infinite"), true);
  EXPECT_EQ(usi::handle_line(h.session, "quit"), false);
  EXPECT_EQ(lines_starting(output(), "bestmove").size(), 1u);
}

TEST_F(SearchFlowTest, GameoverEndsTheSearchSilentlyAndTheSessionGoesOn) {
  h.send("go infinite\ngameover lose\n");
  EXPECT_TRUE(lines_starting(output(), "bestmove").empty()) << output();
  h.send("isready\nusinewgame\nposition startpos\ngo depth 1\n");
  usi::wait_for_search(h.session);
  EXPECT_EQ(lines_starting(output(), "readyok").size(), 1u);
  // Exactly one bestmove is allowed over the whole output. This also catches a late answer from
  // the search that gameover ended.
  expect_legal_answer(h, output(), "position startpos");
}

// The answers add up over the test: two after the first pair of go commands, three once the
// position has interrupted the next search, four after the last go. The third is counted without a
// wait, so the old search must have answered before the position command returns.
TEST_F(SearchFlowTest, ANewGoOrPositionFirstAnswersTheRunningSearch) {
  h.send("position startpos\ngo infinite\ngo depth 1\n");
  usi::wait_for_search(h.session);
  EXPECT_EQ(lines_starting(output(), "bestmove").size(), 2u) << output();

  h.send("go infinite\nposition startpos moves 2g2f\n");
  EXPECT_EQ(lines_starting(output(), "bestmove").size(), 3u) << output();
  // Ply 1 shows that the new position was taken after the old search had answered, not dropped
  // because a search was running.
  EXPECT_EQ(h.session.game.ply, 1);
  h.send("go depth 1\n");
  usi::wait_for_search(h.session);
  const std::vector<std::string> answers = lines_starting(output(), "bestmove");
  ASSERT_EQ(answers.size(), 4u);
  // Only the last answer is held against the current game, since the earlier ones belong to the
  // positions they were asked in.
  EXPECT_TRUE(contains(usi_test::legal_moves(h.session.game), words_of(answers.back())[1])) << answers.back();
}

// The value after `word` in an info line, or -1.
long long info_value(const std::string& line, const std::string& word) {
  const std::vector<std::string> words = words_of(line);
  // The loop stops one word short of the end, so a word that stands last has no value and gives
  // -1. The first match wins.
  for (std::size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == word) return std::stoll(words[i + 1]);
  return -1;
}

// Time and speed count from the start of the search, pondering included, and
// an immediate mate says how deep and how many nodes it looked.
TEST_F(SearchFlowTest, InfoLinesTellTheSearchsTimeAndSize) {
  const std::size_t before = h.text().size();
  h.send("position startpos moves 7g7f 3c3d\ngo ponder btime 0 wtime 0 byoyomi 1000\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  h.send_and_wait("stop\n");
  const std::string pondered = h.text().substr(before);
  int checked = 0;
  for (const std::string& line : lines_starting(pondered, "info depth")) {
    const long long nodes = info_value(line, "nodes"), nps = info_value(line, "nps"), time = info_value(line, "time");
    ASSERT_GE(nodes, 0) << line;
    if (time < 20) continue;  // too short a time to hold the speed to
    // Time is in milliseconds, so nps * time should come to about nodes * 1000, and 21/20 allows 5
    // percent more. With 60000 nodes in 300 ms the speed may be up to 210000. Had the clock left
    // out the pondering, the time would be too short and the speed could not agree with it.
    EXPECT_LE(nps * time, nodes * 1000 * 21 / 20) << line;  // nodes / time, give or take the rounding
    ++checked;
  }
  // Had no line reached 20 ms, the loop would have checked nothing and the test would pass without
  // meaning.
  EXPECT_GT(checked, 0) << pondered;
  // A gold dropped on 1b, guarded by the pawn on 1c, mates at once. Both figures must still be at
  // least 1, and a field left out fails as well, because info_value gives -1 for it.
  const std::string mate = h.send_and_wait("position sfen 8k/9/8P/9/9/9/9/9/K8 b 2G 1\ngo depth 5\n");
  const std::vector<std::string> infos = lines_starting(mate, "info depth");
  ASSERT_FALSE(infos.empty()) << mate;
  EXPECT_GE(info_value(infos.back(), "seldepth"), 1) << infos.back();
  EXPECT_GE(info_value(infos.back(), "nodes"), 1) << infos.back();
}

TEST_F(SearchFlowTest, SetoptionDuringASearchTakesEffectAfterIt) {
  h.send("go infinite\nsetoption name USI_Hash value 2\nisready\n");
  // The settings take the new value at once, while engine_options shows what the engine has been
  // given. That is why the second is looked at only after the search has ended.
  EXPECT_EQ(h.session.settings.engine.hash_mb, 2);
  h.send("stop\n");
  EXPECT_EQ(usi::engine_options(h.session).hash_mb, 2);
  // A search that ends by itself applies what was sent during it.
  h.send("go depth 3\nsetoption name Threads value 3\n");
  usi::wait_for_search(h.session);
  EXPECT_EQ(usi::engine_options(h.session).threads, 3);
  // The hash size from the first half must outlast the later change of threads.
  EXPECT_EQ(usi::engine_options(h.session).hash_mb, 2);
}

TEST_F(SearchFlowTest, BadGoValuesStillGetAQuickAnswer) {
  for (const char* go : {"go btime -5 wtime -5", "go wtime 99999999999999999999 btime 0 byoyomi 50",
                         "go depth 0", "go depth -1 nodes 0", "go nodes x", "go movetime -1", "go byoyomi",
                         "go btime 10 wtime 10 binc 99999999999999999999999999 winc -3 byoyomi 0 depth 3"}) {
    // A new harness for each case keeps one answer in its text and lets no earlier command
    // influence the next.
    Harness fresh;
    // send() gives back what was written while the commands were handled, so the complaint about a
    // value is expected at once and not after the search. Nobody sends a stop afterwards: a bad
    // value that left the search without a limit would hang the wait below.
    const std::string errors = fresh.send(std::string("position startpos\n") + go + "\n");
    usi::wait_for_search(fresh.session);
    EXPECT_FALSE(lines_starting(errors, "info string go: ").empty()) << go;
    expect_legal_answer(fresh, fresh.text(), "position startpos");
  }
}

// Mate in 3 by drops, for sente and, mirrored across the middle rank, for gote.
TEST_F(SearchFlowTest, GoMateAnswersWithTheMatingLine) {
  for (const char* sfen : {"7sk/9/7P1/9/9/9/9/9/K8 b RG 1", "k8/9/9/9/9/9/7p1/9/7SK w rg 1"}) {
    const std::string position = std::string("position sfen ") + sfen;
    // The harness keeps its whole text through both cases, so the start of this case's answer is
    // marked first.
    const std::size_t before = h.text().size();
    h.send(position + "\ngo mate 10000\n");
    usi::wait_for_search(h.session);
    const std::vector<std::string> answer = lines_of(h.text().substr(before));
    ASSERT_EQ(answer.size(), 1u);
    const std::vector<std::string> line = words_of(answer[0]);
    // A mate in 3 has three moves, sente's or gote's first, the reply and the mating move, which
    // makes four words with "checkmate".
    ASSERT_EQ(line.size(), 4u) << answer[0];
    EXPECT_EQ(line[0], "checkmate");
    // Each move is legal where it is played, and the defender is left without one.
    std::string moves;
    for (std::size_t i = 1; i < line.size(); ++i) {
      EXPECT_TRUE(contains(usi_test::legal_moves(h.session.game), line[i])) << answer[0];
      moves += " " + line[i];
      // The position is sent again from the start with one more move each time, and an empty reply
      // means it was accepted. The next move is then tested in the position where it is to be
      // played.
      ASSERT_EQ(h.send(position + " moves" + moves + "\n"), "");
    }
    EXPECT_TRUE(usi_test::legal_moves(h.session.game).empty()) << answer[0];
  }
}

TEST_F(SearchFlowTest, GoMateSaysNomateOrTimeout) {
  // Neither side can give a check from the starting position, so the search runs out of moves to
  // try and ends by itself even with "infinite".
  h.send("position startpos\ngo mate infinite\n");
  usi::wait_for_search(h.session);
  EXPECT_EQ(lines_of(output()), std::vector<std::string>{"checkmate nomate"});
  // Checks everywhere and no mate: only the clock or stop ends the search.
  const std::string open_king = "position sfen 9/9/9/9/4k4/9/9/9/4K4 b RB 1\n";
  h.send(open_king + "go mate 50\n");
  usi::wait_for_search(h.session);
  h.send(open_king + "go mate infinite\nstop\n");
  // The output is not cut between the searches, so the list holds the three answers in the order
  // they were asked for. The last two differ in what ended them: the limit of 50, then the stop.
  EXPECT_EQ(lines_of(output()),
            (std::vector<std::string>{"checkmate nomate", "checkmate timeout", "checkmate timeout"}));
}

// Commands in a seeded random order, searches running or not: every line that
// comes out is whole and known, every isready is answered, nothing hangs.
TEST(SearchRunTest, SurvivesAnyOrderOfCommands) {
  // quit is left out on purpose of the loop below, which requires handle_line to return true at
  // every step.
  const char* const commands[] = {"go",
                                  "go infinite",
                                  "go depth 1",
                                  "go nodes 200",
                                  "go ponder depth 1",
                                  "go ponder btime 0 wtime 0 byoyomi 5",
                                  "go btime 0 wtime 0 byoyomi 1",
                                  "go mate 5",
                                  "go mate infinite",
                                  "go perft 1",
                                  "go depth x nodes",
                                  "stop",
                                  "ponderhit",
                                  "isready",
                                  "usinewgame",
                                  "gameover draw",
                                  "position startpos moves 7g7f 3c3d",
                                  "position sfen 4k4/9/4P4/9/9/9/9/9/9 b G2r2b3g4s4n4l17p 1",
                                  "position sfen 8k/8G/8P/9/9/9/9/9/K8 w - 1",
                                  "position startpos moves 9z9z",
                                  "setoption name USI_Hash value 1",
                                  "setoption name ResignScore value x",
                                  "d",
                                  "usi",
                                  "xyzzy"};
  const char* const known[] = {"info ", "bestmove ", "checkmate ", "readyok", "usiok",
                               "id ",   "option ",   "gote ",      "sente ",  "side ",
                               "sfen ", "  ",        "position ",  "Nodes ",  "Time "};
  Harness h;
  h.send("setoption name USI_Hash value 1\n");
  std::uint32_t seed = 12345;
  int asked = 0;
  for (int i = 0; i < 300; ++i) {
    // The unsigned arithmetic wraps at 32 bits, so the order is the same on each run. The low bits
    // of such a generator repeat quickly, hence the shift by 16. The first step gives 3554416254,
    // which shifts to 54236, and modulo 25 that is 11, the command "stop".
    seed = seed * 1103515245u + 12345u;
    const std::string command = commands[(seed >> 16) % std::size(commands)];
    if (command == "isready") ++asked;
    ASSERT_TRUE(usi::handle_line(h.session, command));
  }
  // Quit ends a search that is still running, so the text read next is complete.
  usi::handle_line(h.session, "quit");
  const std::string text = h.text();
  EXPECT_EQ(static_cast<int>(lines_starting(text, "readyok").size()), asked);
  for (const std::string& line : lines_of(text)) {
    bool ok = false;
    for (const char* prefix : known) ok = ok || starts_with(line, prefix);
    // Perft lines: a root move and its count, a blank line, the total.
    ok = ok || line.empty() || line.find(": ") != std::string::npos;
    EXPECT_TRUE(ok) << line;
  }
}

// Once the input ends nobody waits for a long search: each is stopped and answers.
TEST(SearchRunTest, TheEndOfInputStopsAnySearchAndItAnswers) {
  for (const char* script :
       {"position startpos\ngo depth 1\n", "go infinite\n", "go ponder\n", "go\n", "go mate infinite\n",
        "go depth 1000\n", "go nodes 1000000000000000\n", "go movetime 1000000000\n",
        "go btime 1000000000 wtime 1000000000\n", "go byoyomi -1000\n", "go perft 12\n"}) {
    std::istringstream in(std::string("setoption name USI_Hash value 1\n") + script);
    std::ostringstream out;
    usi::run(in, out);
    const std::string text = out.str();
    // The three kinds of ending are added up and must come to one. This catches a search that ends
    // without a word as well as one that answers twice. The text is read right after run()
    // returns, so the answer has to be out by then.
    EXPECT_TRUE(lines_starting(text, "bestmove").size() + lines_starting(text, "checkmate").size() +
                    lines_starting(text, "info string go perft stopped").size() ==
                1u)
        << script << text;
  }
}

}  // namespace
