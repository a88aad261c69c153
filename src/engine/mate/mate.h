// `go mate`: a forced mate for the side to move at the end of a game, by
// df-pn (dfpn.h) from the rules' legal moves.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/types.h"

namespace engine {

enum class MateStatus { mate, no_mate, timeout };

struct MateResult {
  MateStatus status = MateStatus::no_mate;
  std::vector<Move> line;  // the mating line from the side to move, when status is mate
};

// Looks for a forced mate by the side to move within `time_ms` (-1: until stop).
MateResult mate_search(const Game& game, std::int64_t time_ms, Control& control);

}  // namespace engine
