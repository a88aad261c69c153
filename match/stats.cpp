#include "match/stats.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace match {

double elo_of_score(double score) {
  if (score >= 1) return std::numeric_limits<double>::infinity();
  if (score <= 0) return -std::numeric_limits<double>::infinity();
  return -400.0 * std::log10(1.0 / score - 1.0) + 0.0;  // + 0.0: an even score is +0, not -0
}

EloEstimate estimate_elo(const Tally& tally) {
  const int n = tally.games();
  if (n == 0) return {0, std::numeric_limits<double>::infinity()};
  const double s = tally.score();
  const double variance = (tally.wins * (1 - s) * (1 - s) + tally.draws * (0.5 - s) * (0.5 - s) +
                           tally.losses * s * s) / n;
  const double half = 1.959964 * std::sqrt(variance / n);
  EloEstimate e;
  e.elo = elo_of_score(s);
  if (!std::isfinite(e.elo) || s - half <= 0 || s + half >= 1) {
    e.margin = std::numeric_limits<double>::infinity();
  } else {
    e.margin = (elo_of_score(s + half) - elo_of_score(s - half)) / 2;
  }
  return e;
}

std::string elo_text(const EloEstimate& estimate) {
  char text[64];
  if (std::isinf(estimate.elo)) {
    std::snprintf(text, sizeof text, "%sinf ± inf", estimate.elo > 0 ? "+" : "-");
  } else if (std::isinf(estimate.margin)) {
    std::snprintf(text, sizeof text, "%+.1f ± inf", estimate.elo);
  } else {
    std::snprintf(text, sizeof text, "%+.1f ± %.1f", estimate.elo, estimate.margin);
  }
  return text;
}

SprtBounds sprt_bounds(double alpha, double beta) {
  return {std::log(beta / (1 - alpha)), std::log((1 - beta) / alpha)};
}

double sprt_llr(const Pentanomial& pairs, double elo0, double elo1) {
  // The per-game score of each kind of pair, and its frequency.
  double counts[5];
  double n = 0;
  for (int k = 0; k < 5; ++k) n += counts[k] = pairs[k];
  if (n == 0) return 0;
  const auto moments = [&](double& mean, double& variance) {
    double total = 0;
    for (int k = 0; k < 5; ++k) total += counts[k];
    mean = variance = 0;
    for (int k = 0; k < 5; ++k) mean += counts[k] * k / 4.0;
    mean /= total;
    for (int k = 0; k < 5; ++k) variance += counts[k] * (k / 4.0 - mean) * (k / 4.0 - mean);
    variance /= total;
  };
  double mean, variance;
  moments(mean, variance);
  if (variance <= 0) {
    // Every pair alike: the variance is no measure yet. A fifth of a pair
    // in each cell (one pair in all) keeps the ratio finite, and small until
    // enough pairs agree.
    for (double& c : counts) c += 0.2;
    moments(mean, variance);
  }
  const double s0 = 1 / (1 + std::pow(10.0, -elo0 / 400));
  const double s1 = 1 / (1 + std::pow(10.0, -elo1 / 400));
  // With the pair scores normal of the variance seen, the log of
  // prod N(x; s1) / N(x; s0) over the pairs.
  return n * (s1 - s0) * (2 * mean - s0 - s1) / (2 * variance);
}

}  // namespace match
