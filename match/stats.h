// Match statistics: the score's Elo with its 95% interval, and the sequential
// test on game pairs (pentanomial counts).
#pragma once
#include <array>
#include <string>

namespace match {

// Games from the first engine's side.
struct Tally {
  int wins = 0, losses = 0, draws = 0;
  int games() const { return wins + losses + draws; }
  double score() const { return games() ? (wins + 0.5 * draws) / games() : 0.5; }
};

// Elo of a score (0 < s < 1); +-infinity at 1 and 0.
double elo_of_score(double score);
// The score's Elo and the half width of its 95% interval, from the per-game
// variance. `margin` is infinite when the score is 0 or 1.
struct EloEstimate {
  double elo = 0, margin = 0;
};
EloEstimate estimate_elo(const Tally& tally);
// "+12.3 ± 45.6", with "inf" where the figures are infinite.
std::string elo_text(const EloEstimate& estimate);

// Pairs of games on one opening, each colour once, counted by the first
// engine's points in the pair: 0, 0.5, 1, 1.5 or 2.
using Pentanomial = std::array<int, 5>;

struct SprtBounds {
  double lower = 0, upper = 0;  // accept H0 at or below, H1 at or above
};
SprtBounds sprt_bounds(double alpha, double beta);
// The log-likelihood ratio of "Elo is elo1" against "Elo is elo0" (logistic
// Elo) for the pairs counted, by the normal approximation of the pair score.
double sprt_llr(const Pentanomial& pairs, double elo0, double elo1);

}  // namespace match
