// libsikou.so as another program sees it: loaded by name, three functions.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rules/position.h"
#include "support/random_games.h"

namespace {

using SikouIni = int (*)(int*);
using Sikou = int (*)(int, const unsigned char*, int*, int*, int*, int*);
using SikouEnd = int (*)();

class EngineLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(SIKOU_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    ini_ = reinterpret_cast<SikouIni>(dlsym(handle_, "sikou_ini"));
    sikou_ = reinterpret_cast<Sikou>(dlsym(handle_, "sikou"));
    end_ = reinterpret_cast<SikouEnd>(dlsym(handle_, "sikou_end"));
    ASSERT_NE(ini_, nullptr);
    ASSERT_NE(sikou_, nullptr);
    ASSERT_NE(end_, nullptr);
    int ini_value = 0;
    ini_(&ini_value);
  }
  void TearDown() override {
    if (end_ != nullptr) end_();
    if (handle_ != nullptr) dlclose(handle_);
  }

  // The engine's answer at `ply` for the record; result in `result`.
  Move ask(int ply, const std::uint8_t* record, int& result) {
    Move move{-7, -7, -7};
    result = sikou_(ply, record, &engine_state_, &move.from, &move.to, &move.promote);
    return move;
  }
  int result_for(int ply, const std::uint8_t* record) {
    int result = 0;
    ask(ply, record, result);
    return result;
  }

  void* handle_ = nullptr;
  SikouIni ini_ = nullptr;
  Sikou sikou_ = nullptr;
  SikouEnd end_ = nullptr;
  int engine_state_ = 0;
};

TEST(EngineLibraryExports, OnlyTheThreeFunctions) {
  std::FILE* pipe = popen("nm -D --defined-only " SIKOU_LIBRARY, "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    text.erase(text.find_last_not_of("\r\n") + 1);
    names.insert(text.substr(text.find_last_of(' ') + 1));
  }
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(names, (std::set<std::string>{"sikou", "sikou_end", "sikou_ini"}));
}

TEST_F(EngineLibrary, AnswersWithALegalMoveForEitherSide) {
  RulesGame game;
  for (int ply = 0; ply < 2; ++ply) {
    int result = 0;
    const Move move = ask(ply, game.record, result);
    ASSERT_GT(result, 0) << "ply " << ply;
    ASSERT_TRUE(game.allows(move)) << "ply " << ply << ": " << move.from << " " << move.to << " "
                                     << move.promote;
    game.play(move);
  }
}

TEST_F(EngineLibrary, MatesWhenItCan) {
  // The position one ply before the end of a game that sente wins by mate.
  const std::vector<Move> moves = mate_game(SENTE);
  RulesGame game;
  for (std::size_t i = 0; i + 1 < moves.size(); ++i) game.play(moves[i]);
  int result = 0;
  const Move move = ask(game.ply(), game.record, result);
  ASSERT_GT(result, 0);
  ASSERT_TRUE(game.allows(move));
  game.play(move);
  EXPECT_EQ(game.legal_moves().size(), 0u) << "the engine's move did not mate";
}

TEST_F(EngineLibrary, ResignsWhenMated) {
  RulesGame game;
  for (const Move& move : mate_game(SENTE)) game.play(move);
  ASSERT_GT(game.ply(), 0);
  ASSERT_EQ(game.legal_moves().size(), 0u);
  EXPECT_EQ(result_for(game.ply(), game.record), 0);
}

// Two threads each start a game and ask for a move in it, twice, at once:
// the library takes the calls one at a time, so each answer is a legal move
// of its own game (under ThreadSanitizer, also without a data race).
class EngineLibraryThreads : public EngineLibrary {};

TEST_F(EngineLibraryThreads, EachCallerGetsALegalMoveOfItsOwnGame) {
  RulesGame games[2];
  games[1].play(Move{61, 52, 0});  // one game at its start, sente to move; the other gote to move
  constexpr int rounds = 2;
  struct Answer {
    int result = -1;
    Move move{-7, -7, -7};
  };
  Answer answers[2][rounds];
  std::latch start(2);
  auto play = [&](int g) {
    int engine_state = 0;
    start.arrive_and_wait();
    for (Answer& answer : answers[g]) {
      int ini_value = 0;
      ini_(&ini_value);
      answer.result = sikou_(games[g].ply(), games[g].record, &engine_state, &answer.move.from,
                             &answer.move.to, &answer.move.promote);
    }
  };
  std::thread first(play, 0);
  std::thread second(play, 1);
  first.join();
  second.join();
  for (int g = 0; g < 2; ++g) {
    for (const Answer& answer : answers[g]) {
      EXPECT_GT(answer.result, 0) << "game " << g;
      EXPECT_TRUE(games[g].allows(answer.move))
          << "game " << g << ": " << answer.move.from << " " << answer.move.to << " " << answer.move.promote;
    }
  }
}

struct BadRecord {
  const char* name;
  int ply;
  std::vector<int> bytes;  // the record, 0 terminator included
};

class EngineLibraryRecords : public EngineLibrary, public ::testing::WithParamInterface<BadRecord> {};

// The record is handed in a heap buffer of exactly its own length, so that a
// read past its terminator is an AddressSanitizer error.
TEST_P(EngineLibraryRecords, ResignOnARecordThatIsNoLegalGame) {
  const BadRecord& c = GetParam();
  const std::vector<std::uint8_t> record(c.bytes.begin(), c.bytes.end());
  EXPECT_EQ(result_for(c.ply, record.data()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Records, EngineLibraryRecords,
    ::testing::Values(
        BadRecord{"PawnTwoSteps", 1, {43, 61, 0}}, BadRecord{"GoteMovesFirst", 1, {30, 21, 0}},
        BadRecord{"EndsEarly", 2, {52, 61, 0}}, BadRecord{"EmptyAtPlyOne", 1, {0}},
        BadRecord{"EmptyLongAfter", 40, {0}}, BadRecord{"SourceIsDropBase", 1, {52, 100, 0}},
        BadRecord{"DropNotInHand", 1, {41, 101, 0}}, BadRecord{"PromotingDrop", 1, {141, 101, 0}},
        BadRecord{"PawnCannotPromoteThere", 1, {152, 61, 0}}, BadRecord{"BytesOffTheEnd", 1, {255, 255, 0}},
        BadRecord{"LegalThenIllegal", 3, {52, 61, 30, 21, 52, 61, 0}}, BadRecord{"NegativePly", -1, {0}},
        BadRecord{"PlyLimit", MAX_PLIES, {0}}, BadRecord{"HugePly", 1 << 30, {0}}),
    [](const ::testing::TestParamInfo<BadRecord>& info) { return std::string(info.param.name); });

TEST_F(EngineLibrary, ResignsOnNullAddresses) {
  std::uint8_t record[GAME_RECORD_SIZE] = {};
  int from = 0;
  int to = 0;
  int promote = 0;
  EXPECT_EQ(sikou_(0, nullptr, &engine_state_, &from, &to, &promote), 0);
  EXPECT_EQ(sikou_(0, record, &engine_state_, nullptr, &to, &promote), 0);
  EXPECT_EQ(sikou_(0, record, &engine_state_, &from, nullptr, &promote), 0);
  EXPECT_EQ(sikou_(0, record, &engine_state_, &from, &to, nullptr), 0);
}

}  // namespace
