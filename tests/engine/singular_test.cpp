// Singular extensions: which hash entries are tested, the test's window and
// depth, and what each score of the test does to the hash move.
#include "engine/singular.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(SingularWindow, OnlyADeepLowerBoundThatIsNoMateIsTested) {
  const struct {
    int depth, tt_depth;
    Bound bound;
    int tt_score;
    bool tested;
  } cases[] = {
      {SINGULAR_DEPTH, SINGULAR_DEPTH - 3, BOUND_LOWER, 100, true},
      {SINGULAR_DEPTH - 1, 30, BOUND_LOWER, 100, false},  // too shallow a node for the test to pay
      {12, 9, BOUND_EXACT, 100, true},
      {12, 8, BOUND_LOWER, 100, false},   // from a much shallower search
      {12, 14, BOUND_UPPER, 100, false},  // an upper bound says nothing of the move's strength
      {12, 14, BOUND_NONE, 100, false},
      {12, 14, BOUND_LOWER, MATE_BOUND - 1, true},
      {12, 14, BOUND_LOWER, MATE_BOUND, false},  // a mate: no window below it means anything
      {12, 14, BOUND_LOWER, -MATE_BOUND, false},
  };
  for (const auto& c : cases) {
    SingularWindow w;
    EXPECT_EQ(singular_window(c.depth, c.tt_depth, c.bound, c.tt_score, w), c.tested)
        << c.depth << " " << c.tt_depth << " " << int{c.bound} << " " << c.tt_score;
  }
}

TEST(SingularWindow, LiesTheDepthBelowTheHashScoreAndIsSearchedHalfAsDeep) {
  const struct {
    int depth, tt_score, beta, search_depth;
  } cases[] = {
      {7, 300, 293, 3},
      {8, 300, 292, 3},
      {13, -40, -53, 6},
  };
  for (const auto& c : cases) {
    SingularWindow w;
    ASSERT_TRUE(singular_window(c.depth, c.depth, BOUND_LOWER, c.tt_score, w));
    EXPECT_EQ(w.beta, c.beta) << c.depth;
    EXPECT_EQ(w.depth, c.search_depth) << c.depth;
  }
}

TEST(SingularVerdict, EachScoreOfTheTestDecidesTheHashMove) {
  SingularWindow w;
  ASSERT_TRUE(singular_window(10, 10, BOUND_LOWER, 200, w));
  ASSERT_EQ(w.beta, 190);
  const struct {
    int s, beta;
    bool may_extend;
    bool cut;
    int extension;
  } cases[] = {
      {189, 150, true, false, 1},  // every other move fails low: the hash move alone holds
      {-5000, 250, true, false, 1},
      {189, 150, false, false, 0},  // alone, but the line is long enough
      {190, 180, true, true, 0},    // another move reaches the window, which is above beta
      {400, 190, true, true, 0},
      {195, 195, true, false, -1},  // another move holds; the hash move beats beta anyway
      {195, 200, true, false, -1},
      {190, 201, true, false, 0},  // another move holds, but the hash move is no sure cut
  };
  for (const auto& c : cases) {
    const SingularVerdict v = singular_verdict(c.s, w, c.beta, 200, c.may_extend);
    EXPECT_EQ(v.cut, c.cut) << c.s << " " << c.beta;
    EXPECT_EQ(v.extension, c.extension) << c.s << " " << c.beta;
  }
}

}  // namespace
}  // namespace engine
