// The results file: what a stopped run leaves, and a rerun that plays only the games missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

#include "match/match.h"

namespace match {
namespace {

class ResultsFile : public testing::Test {
 protected:
  void SetUp() override {
    path_ = (std::filesystem::temp_directory_path() / ("match_results_" + std::to_string(getpid()) + ".jsonl")).string();
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::string path_;
};

GameResult finished_game(int number, const char* result, const char* winner) {
  GameResult g;
  g.game = number;
  g.result = result;
  g.winner = winner;
  g.reason = "resignation";
  g.detail = "a \"quoted\" \\ detail";
  g.moves = {"7g7f", "3c3d"};
  g.times = {10, 20};
  g.scores = {"cp 5", ""};
  return g;
}

TEST_F(ResultsFile, ReadsFinishedGamesAndPassesOverTheRest) {
  {
    std::ofstream out(path_);
    out << to_json(finished_game(1, "1-0", "A")) << "\n";
    out << to_json(finished_game(2, "1-0", "B")) << "\n";
    out << to_json(finished_game(3, "1/2-1/2", "")) << "\n";
    out << to_json(finished_game(4, "*", "")) << "\n";  // not played to an end
    out << "{\"summary\":\"A vs B: ...\"}\n";
    const std::string cut = to_json(finished_game(5, "0-1", "B"));
    out << cut.substr(0, cut.size() / 2);  // a run stopped while writing
  }
  const std::map<int, int> finished = read_finished(path_);
  EXPECT_EQ(finished, (std::map<int, int>{{1, 2}, {2, 0}, {3, 1}}));
  const Totals t = totals_of(finished);
  EXPECT_EQ(t.tally.wins, 1);
  EXPECT_EQ(t.tally.losses, 1);
  EXPECT_EQ(t.tally.draws, 1);
  EXPECT_EQ(t.pairs, (Pentanomial{0, 0, 1, 0, 0}));  // games 1 and 2; game 3 has no partner yet
}

std::vector<int> games_in(const std::string& path) {
  std::vector<int> numbers;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find("{\"game\":");
    if (at == 0 && line.back() == '}') numbers.push_back(std::stoi(line.substr(8)));  // whole records only
  }
  return numbers;
}

TEST_F(ResultsFile, RerunPlaysOnlyTheGamesMissing) {
  MatchSettings s;
  // Sente's engine resigns at once, so game n is won by whoever has gote.
  s.a = EngineSetup{"A", SCRIPTED_USI, {}, false};
  s.b = EngineSetup{"B", SCRIPTED_USI, {}, false};
  s.openings = {Opening{}};
  s.games = 6;
  s.concurrency = 2;
  s.out = path_;
  s.quiet = true;
  {
    std::ofstream out(path_);
    out << to_json(finished_game(1, "0-1", "B")) << "\n";
    out << to_json(finished_game(4, "0-1", "A")) << "\n";
    const std::string cut = to_json(finished_game(2, "0-1", "A"));
    out << cut.substr(0, 30);
  }
  testing::internal::CaptureStdout();
  ASSERT_EQ(run_match(s), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  std::vector<int> numbers = games_in(path_);
  EXPECT_EQ(numbers.size(), 6u);  // 1 and 4 kept, 2, 3, 5 and 6 played once each
  EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()), (std::set<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(read_finished(path_).size(), 6u);
  EXPECT_NE(printed.find("A vs B: +3 -3 =0 score 50.0%"), std::string::npos) << printed;
  EXPECT_NE(printed.find("(6 games)"), std::string::npos) << printed;

  // Nothing is missing now: a third run plays nothing.
  testing::internal::CaptureStdout();
  ASSERT_EQ(run_match(s), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(games_in(path_).size(), 6u);
}

TEST_F(ResultsFile, AnEngineThatDoesNotStartLeavesGamesToPlayAgain) {
  MatchSettings s;
  s.a = EngineSetup{"A", "/nonexistent/engine", {}, false};
  s.b = EngineSetup{"B", SCRIPTED_USI, {}, false};
  s.openings = {Opening{}};
  s.games = 2;
  s.out = path_;
  s.quiet = true;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_match(s), 1);  // nothing was played: a failure
  testing::internal::GetCapturedStdout();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("game 1 not played to an end: engine failed: A exited"), std::string::npos) << said;
  EXPECT_EQ(games_in(path_).size(), 2u);     // recorded with result "*"
  EXPECT_TRUE(read_finished(path_).empty());  // and so still missing
}

}  // namespace
}  // namespace match
