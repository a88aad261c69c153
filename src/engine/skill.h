// Weaker play on request: below the top skill level the engine searches less
// and plays one of its best few lines, drawn at random with the better lines
// more likely, instead of always the best.
#pragma once

#include <cstdint>
#include <span>

#include "engine/engine.h"

namespace engine {

// What a weakened search may spend at one level. At MAX_SKILL_LEVEL nothing
// is capped: one line, depth 0, nodes 0 and mate_nodes -1 mean "as asked".
struct SkillSearch {
  int lines = 1;                 // principal lines searched to choose among
  int depth = 0;                 // deepest iteration
  std::int64_t nodes = 0;        // no iteration starts after this many nodes
  std::int64_t mate_nodes = -1;  // the mate search's budget before the search (0: none)
};

// The search of `level` (clamped to 0..MAX_SKILL_LEVEL): more lines and less
// depth and fewer nodes as the level falls.
SkillSearch skill_search(int level);

// Index of the line to play among `scores` (centipawns from the side to move,
// best first) at `level`, with `draw` uniform in [0, 1). Each line's chance
// falls off exponentially with its loss against the best, more steeply the
// higher the level; a line that loses more than the level allows (at the
// middle levels less than a piece) is never played. At MAX_SKILL_LEVEL, and
// with no line or one, 0.
int skill_pick(std::span<const int> scores, int level, double draw);

}  // namespace engine
