// How the search threads work together (lazy SMP): which depths each helper
// leaves out, so that the threads spread over several depths, and whose
// answer is played when they are done.
#pragma once

#include <cstddef>
#include <span>

namespace engine {

// Whether thread `index` (0: the main thread, which searches every depth)
// leaves out the iteration of `depth`. Each helper has a pattern of its own.
bool helper_skips(int index, int depth);

// What one thread's search answers: its last completed depth (0: none) and
// that iteration's score.
struct ThreadAnswer {
  int completed_depth = 0;
  int score = 0;
};

// Whether answer `a` is to be preferred to `b`: a mate found first (the
// shorter), then the deeper search, then the better score.
bool better_answer(const ThreadAnswer& a, const ThreadAnswer& b);

// The index of the answer played among `answers`, the main thread's first:
// the best by better_answer, the earliest of equals. `answers` is not empty.
std::size_t chosen_answer(std::span<const ThreadAnswer> answers);

}  // namespace engine
