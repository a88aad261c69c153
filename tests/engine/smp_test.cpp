// The threads' cooperation: the depths each helper leaves out, and whose
// answer is played.
#include "engine/smp.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/search.h"

namespace engine {
namespace {

// Checks two decisions of the threaded search against tables of expected results. For the first,
// helper_skips is asked about depth after depth for one thread index, and the replies are gathered
// into a string that must match the table's. For the second, chosen_answer gets a list of depth
// and score pairs and must return the position of the one to play. No search runs and no thread is
// started, so the results don't depend on timing.
struct PatternCase {
  int index;
  // Depths 1, 2, ...: x searched, - left out.
  const char* depths;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PatternCase.
void PrintTo(const PatternCase& c, std::ostream* out) { *out << "thread " << c.index; }

class HelperDepths : public ::testing::TestWithParam<PatternCase> {};

TEST_P(HelperDepths, FollowEachThreadsOwnPattern) {
  const PatternCase& c = GetParam();
  std::string seen;
  // The pattern's length sets how many depths are asked, and depth d is character d - 1: for
  // thread 1, "xxx-" means depth 4 is the first left out.
  for (int depth = 1; depth <= static_cast<int>(std::string(c.depths).size()); ++depth)
    seen += helper_skips(c.index, depth) ? '-' : 'x';
  EXPECT_EQ(seen, c.depths);
}

// The main thread searches every depth; each helper its own pattern, the
// first two depths always, so that they spread over the depths from the start.
INSTANTIATE_TEST_SUITE_P(Threads, HelperDepths,
                         ::testing::Values(PatternCase{0, "xxxxxxxxxxxxxxxx"}, PatternCase{1, "xxx-x-x-x-x-x-x-"},
                                           PatternCase{2, "xxx--xx--xx--xx-"}, PatternCase{3, "xx--xx--xx--xx--"},
                                           PatternCase{4, "xxxx---xxx---xxx"}, PatternCase{5, "xxx---xxx---xxx-"},
                                           PatternCase{6, "xx---xxx---xxx--"}, PatternCase{7, "xx--xxx---xxx---"},
                                           PatternCase{8, "xxx----xxxx----x"}));

struct ChoiceCase {
  const char* name;
  std::vector<ThreadAnswer> answers;  // the main thread's first
  // Index into answers; 0 is the main thread, which also wins ties.
  std::size_t chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class AnswerChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(AnswerChoice, PlaysTheBestThreadsMove) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(chosen_answer(c.answers), c.chosen);
}

// A mate scores MATE less its distance, so the shorter one is higher: MATE - 3 beats MATE - 5 by
// 2.
constexpr int WIN_IN_5 = MATE - 5;
constexpr int WIN_IN_3 = MATE - 3;

// Each pair is depth, then score. Among {7, 300}, {9, -20} and {8, 500}, depth 9 wins despite the
// lowest score. The names become test names, so they must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Threads, AnswerChoice,
    ::testing::Values(ChoiceCase{"MainThreadAlone", {{7, 40}}, 0},
                      ChoiceCase{"DeeperBeatsABetterScore", {{7, 300}, {9, -20}, {8, 500}}, 1},
                      ChoiceCase{"ShallowerLosesToTheMainThread", {{9, 10}, {7, 800}, {8, 400}}, 0},
                      ChoiceCase{"BetterScoreAtTheSameDepth", {{8, 10}, {8, 60}, {8, 30}}, 1},
                      ChoiceCase{"EqualsKeepTheEarliest", {{8, 60}, {8, 60}, {8, 60}}, 0},
                      ChoiceCase{"NoCompletedDepthLosesToAny", {{0, 0}, {1, -900}, {0, 0}}, 1},
                      ChoiceCase{"NothingCompletedKeepsTheMainThread", {{0, 0}, {0, 0}}, 0},
                      ChoiceCase{"AMateBeatsADeeperSearch", {{12, 900}, {5, WIN_IN_5}}, 1},
                      ChoiceCase{"TheShorterMateBeatsTheDeeperOne", {{9, WIN_IN_5}, {3, WIN_IN_3}, {11, WIN_IN_5}}, 1},
                      ChoiceCase{"BeingMatedIsJudgedByDepth", {{6, -(MATE - 4)}, {8, -(MATE - 6)}}, 1}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine
