// The Elo estimate and the sequential test, against figures worked by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "match/stats.h"

namespace match {
namespace {

// Bounds: ln(beta / (1 - alpha)) and ln((1 - beta) / alpha).
//   alpha = beta = 0.05:     ln(0.05 / 0.95) = -ln 19 = -2.944439,  ln(0.95 / 0.05) = ln 19 = 2.944439
//   alpha = 0.05, beta = 0.1: ln(0.1 / 0.95) = -2.251292,           ln(0.9 / 0.05) = ln 18 = 2.890372
TEST(Sprt, BoundsFollowFromTheErrorRates) {
  EXPECT_NEAR(sprt_bounds(0.05, 0.05).lower, -2.944439, 1e-6);
  EXPECT_NEAR(sprt_bounds(0.05, 0.05).upper, 2.944439, 1e-6);
  EXPECT_NEAR(sprt_bounds(0.05, 0.1).lower, -2.251292, 1e-6);
  EXPECT_NEAR(sprt_bounds(0.05, 0.1).upper, 2.890372, 1e-6);
}

// A pair scores x = 0, 1/4, 1/2, 3/4 or 1 a game. With N pairs of mean m and
// variance v (per pair, from the counts), and s = 1 / (1 + 10^(-elo / 400)),
//   LLR = N (s1 - s0) (2m - s0 - s1) / (2v).
//
// [1 0 2 3 4], elo 0 and 100: N = 10, s0 = 0.5, s1 = 1 / (1 + 10^-0.25) = 1 / 1.562341 = 0.640065;
//   m = (0 + 0 + 2 * 0.5 + 3 * 0.75 + 4 * 1) / 10 = 0.725;
//   v = (0.525625 + 0 + 2 * 0.050625 + 3 * 0.000625 + 4 * 0.075625) / 10 = 0.093125;
//   LLR = 10 * 0.140065 * (1.45 - 1.140065) / 0.18625 = 10 * 0.140065 * 0.309935 / 0.18625 = 2.33079.
// [4 3 2 0 1], the same pairs the other way: m = 0.275, v the same;
//   LLR = 10 * 0.140065 * (0.55 - 1.140065) / 0.18625 = -4.43745.
// [2 3 10 3 2], elo 0 and 10: N = 20, m = 0.5, s1 = 1 / (1 + 10^-0.025) = 1 / 1.944061 = 0.514387;
//   v = (2 * 0.25 + 3 * 0.0625 + 0 + 3 * 0.0625 + 2 * 0.25) / 20 = 0.06875;
//   LLR = 20 * 0.014387 * (1 - 1.014387) / 0.1375 = -20 * 0.00020698 / 0.1375 = -0.030107.
TEST(Sprt, LogLikelihoodRatioOfPentanomialCounts) {
  EXPECT_NEAR(sprt_llr({1, 0, 2, 3, 4}, 0, 100), 2.33079, 1e-4);
  EXPECT_NEAR(sprt_llr({4, 3, 2, 0, 1}, 0, 100), -4.43745, 1e-4);
  EXPECT_NEAR(sprt_llr({2, 3, 10, 3, 2}, 0, 10), -0.030107, 1e-5);
  // Twice the pairs in the same shares: twice the evidence.
  EXPECT_NEAR(sprt_llr({2, 0, 4, 6, 8}, 0, 100), 2 * 2.33079, 2e-4);
  EXPECT_EQ(sprt_llr({0, 0, 0, 0, 0}, 0, 10), 0);
}

// Every pair alike has no variance; a fifth of a pair is added to each cell.
// [0 0 0 0 20], elo 0 and 10: counts 0.2 0.2 0.2 0.2 20.2 (21 in all),
//   m = (0.2 * (0 + 0.25 + 0.5 + 0.75) + 20.2) / 21 = 20.5 / 21 = 0.976190;
//   v = 0.2 * (0.952948 + 0.527353 + 0.226757 + 0.051162) + 20.2 * 0.000567 = 0.363095, / 21 = 0.017290;
//   LLR = 20 (the pairs played) * 0.014387 * (1.952381 - 1.014387) / 0.034581 = 7.8050.
// [0 0 0 0 1], elo 0 and 50: counts 0.2 0.2 0.2 0.2 1.2, m = 1.5 / 2 = 0.75,
//   v = (0.2 * (0.5625 + 0.25 + 0.0625 + 0) + 1.2 * 0.0625) / 2 = 0.125; s1 = 1 / (1 + 10^-0.125) = 0.571463;
//   LLR = 1 * 0.071463 * (1.5 - 1.071463) / 0.25 = 0.12250: one pair won proves nothing yet.
TEST(Sprt, PairsAllAlikeStillDecide) {
  const SprtBounds b = sprt_bounds(0.05, 0.05);
  EXPECT_NEAR(sprt_llr({0, 0, 0, 0, 20}, 0, 10), 7.8050, 1e-3);
  EXPECT_GT(sprt_llr({0, 0, 0, 0, 20}, 0, 10), b.upper);
  EXPECT_LT(sprt_llr({20, 0, 0, 0, 0}, 0, 10), b.lower);
  EXPECT_NEAR(sprt_llr({0, 0, 0, 0, 1}, 0, 50), 0.12250, 1e-4);
  const double even = sprt_llr({0, 0, 20, 0, 0}, -10, 10);
  EXPECT_TRUE(std::isfinite(even));
  EXPECT_NEAR(even, 0, 1e-9);
}

// +6 -2 =2: s = 0.7, Elo = -400 log10(1 / 0.7 - 1) = -400 log10(0.428571) = 147.19;
// the per-game variance (6 * 0.09 + 2 * 0.49 + 2 * 0.04) / 10 = 0.16, so the
// 95% half width 1.959964 * sqrt(0.016) = 0.247918: from s = 0.452082
// (-33.40) to 0.947918 (+504.02), a margin of (504.02 + 33.40) / 2 = 268.72.
TEST(Elo, ScoreAndInterval) {
  const EloEstimate e = estimate_elo(Tally{6, 2, 2});
  EXPECT_NEAR(e.elo, 147.19, 0.01);
  EXPECT_NEAR(e.margin, 268.72, 0.01);
  EXPECT_EQ(elo_text(e), "+147.2 ± 268.7");
  EXPECT_EQ(elo_text(estimate_elo(Tally{3, 0, 0})), "+inf ± inf");
  EXPECT_EQ(elo_text(estimate_elo(Tally{1, 1, 0})), "+0.0 ± inf");
  EXPECT_EQ(elo_text(estimate_elo(Tally{0, 0, 4})), "+0.0 ± 0.0");
}

}  // namespace
}  // namespace match
