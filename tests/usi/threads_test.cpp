// Several search threads through the command loop: stop, ponderhit, gameover
// and new settings reach every thread, each go gets one legal answer, and the
// thread count changes between searches. Run under ThreadSanitizer by
// scripts/test thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/usi_harness.h"

namespace {

using usi_test::Harness;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Every bestmove of `text`, each checked against the legal moves of `h`'s game.
void expect_legal_answers(Harness& h, const std::string& text, std::size_t count) {
  const std::vector<std::string> answers = lines_starting(text, "bestmove ");
  ASSERT_EQ(answers.size(), count) << text;
  const std::vector<std::string> legal = usi_test::legal_moves(h.session.game);
  for (const std::string& answer : answers) {
    const std::string move = answer.substr(9, answer.find(' ', 9) - 9);
    EXPECT_NE(std::find(legal.begin(), legal.end(), move), legal.end()) << answer;
  }
}

TEST(UsiThreads, StopAndPonderhitEndSearchesOnEveryThread) {
  Harness h;
  h.send("setoption name Threads value 4\nsetoption name USI_Hash value 16\nisready\n");
  h.send("position startpos moves 7g7f 3c3d\n");
  const std::string cases[] = {
      "go infinite\n",                         // until stop
      "go ponder btime 0 wtime 0 byoyomi 100\n",  // stop during the ponder
  };
  for (const std::string& go : cases) {
    const std::size_t before = h.text().size();
    h.send(go);
    pause_ms(30);
    h.send("stop\n");
    expect_legal_answers(h, h.text().substr(before), 1);
  }
  // A ponderhit starts the clock; the search then answers by itself.
  const std::size_t before = h.text().size();
  h.send("go ponder btime 0 wtime 0 byoyomi 200\n");
  pause_ms(30);
  h.send("ponderhit\n");
  usi::wait_for_search(h.session);
  expect_legal_answers(h, h.text().substr(before), 1);
}

TEST(UsiThreads, ThreadCountChangesBetweenSearchesAndWaitsDuringOne) {
  Harness h;
  h.send("setoption name USI_Hash value 16\nposition startpos moves 2g2f 8c8d\n");
  for (const int threads : {3, 1, 8, 2}) {
    const std::size_t before = h.text().size();
    h.send("setoption name Threads value " + std::to_string(threads) + "\ngo depth 5\n");
    usi::wait_for_search(h.session);
    expect_legal_answers(h, h.text().substr(before), 1);
  }
  // Sent during a search, the new count is taken once the search is over.
  const std::size_t before = h.text().size();
  h.send("go infinite\nsetoption name Threads value 5\n");
  pause_ms(20);
  EXPECT_EQ(h.session.settings.engine.threads, 5);
  h.send("stop\ngo depth 4\n");
  usi::wait_for_search(h.session);
  expect_legal_answers(h, h.text().substr(before), 2);
}

// Commands in a random order with random short pauses, as a hurried GUI
// sends them: every go is answered once with a legal move, gameover and
// quit end the search without hanging.
TEST(UsiThreads, RandomCommandRacesEndCleanly) {
  std::mt19937 rng(11);
  for (int round = 0; round < 6; ++round) {
    Harness h;
    h.send("setoption name Threads value " + std::to_string(2 + round % 3) +
           "\nsetoption name USI_Hash value 8\nusinewgame\nposition startpos moves 7g7f\n");
    int searches = 0;
    for (int step = 0; step < 12; ++step) {
      switch (rng() % 5) {
        case 0: h.send("go infinite\n"), ++searches; break;
        case 1: h.send("go ponder btime 0 wtime 0 byoyomi 50\n"), ++searches; break;
        case 2: h.send("go nodes 3000\n"), ++searches; break;
        case 3: h.send("ponderhit\n"); break;
        default: h.send("stop\n"); break;
      }
      pause_ms(static_cast<int>(rng() % 8));
    }
    h.send("stop\n");
    usi::wait_for_search(h.session);
    expect_legal_answers(h, h.text(), static_cast<std::size_t>(searches));
    h.send("go infinite\n");
    pause_ms(5);
    EXPECT_TRUE(lines_starting(h.send("gameover lose\n"), "bestmove").empty());
    h.send("go infinite\n");
    pause_ms(5);
    h.send("quit\n");  // ends the search; the session then closes
  }
}

}  // namespace
