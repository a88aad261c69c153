/*
 * Staggers helper threads over alternating runs of depths, then picks one thread's answer by
 * pairwise comparison.
 */
#include "engine/smp.h"

#include <bit>

#include "engine/search.h"

namespace engine {

bool helper_skips(int index, int depth) {
  if (index == 0 || depth <= 2) return false;
  const int cycle = std::bit_width(static_cast<unsigned>(index));  // 1, 2, 2, 3, 3, 3, 3, 4, ...
  const int phase = index % (2 * cycle);
  // Helper 2 (cycle 2, phase 2) skips depths 4 and 5, then searches 6 and 7.
  return (depth + phase) / cycle % 2 != 0;
}

bool better_answer(const ThreadAnswer& a, const ThreadAnswer& b) {
  // Without a completed depth a score counts for nothing, even a mate.
  if (a.completed_depth == 0 || b.completed_depth == 0) return a.completed_depth > b.completed_depth;
  // Only a winning mate outranks depth; a losing one does not.
  if (a.score >= MATE_BOUND || b.score >= MATE_BOUND) return a.score > b.score;
  if (a.completed_depth != b.completed_depth) return a.completed_depth > b.completed_depth;
  return a.score > b.score;
}

std::size_t chosen_answer(std::span<const ThreadAnswer> answers) {
  std::size_t chosen = 0;
  for (std::size_t i = 1; i < answers.size(); ++i)
    if (better_answer(answers[i], answers[chosen])) chosen = i;
  return chosen;
}

}  // namespace engine
