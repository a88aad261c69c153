#include "engine/skill.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

namespace {

// Below the top level a line may lose this much against the best (centipawns).
// A piece left for nothing costs about twice its value, as it changes hands:
// a lance about 500, a pawn about 200. Above level 10 not even a pawn is given.
int allowed_loss(int level) { return 400 - 20 * level; }

// The loss at which a line's chance is 1/e of the best's.
double spread(int level) { return 10.0 * (MAX_SKILL_LEVEL - level); }

}  // namespace

SkillSearch skill_search(int level) {
  level = std::clamp(level, 0, MAX_SKILL_LEVEL);
  SkillSearch s;
  if (level == MAX_SKILL_LEVEL) return s;
  s.lines = 2 + (MAX_SKILL_LEVEL - level) / 4;  // 7 at level 0, 2 at 19
  s.depth = 1 + level * 2 / 3;                  // 1 at level 0, 13 at 19
  // About 1.4 times the level below: 1000 at level 0, 724077 at 19.
  s.nodes = std::llround(1000.0 * std::exp2(level / 2.0));
  s.mate_nodes = std::int64_t{1000} * level;    // none at level 0
  return s;
}

int skill_pick(std::span<const int> scores, int level, double draw) {
  if (level >= MAX_SKILL_LEVEL || scores.size() <= 1) return 0;
  level = std::max(level, 0);
  const int best = *std::max_element(scores.begin(), scores.end());
  std::vector<double> weights;
  double total = 0;
  for (const int score : scores) {
    const int loss = best - score;
    const double w = loss > allowed_loss(level) ? 0.0 : std::exp(-loss / spread(level));
    weights.push_back(w);
    total += w;
  }
  double left = std::clamp(draw, 0.0, 1.0) * total;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] == 0.0) continue;
    if (left < weights[i]) return static_cast<int>(i);
    left -= weights[i];
  }
  // A draw of 1 or rounding: the last line with a chance.
  for (std::size_t i = weights.size(); i-- > 0;)
    if (weights[i] > 0.0) return static_cast<int>(i);
  return 0;
}

}  // namespace engine
