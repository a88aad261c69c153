// Checkmate search by depth-first proof-number search (df-pn).
//
// OR nodes are the attacker's checking moves, AND nodes the defender's legal
// evasions. Proof and disproof numbers live in a transposition table keyed by
// the board's Zobrist key. A line that comes back to a position already on
// the current path counts as no mate (so does a perpetual check), and a pawn
// drop that mates is never a move of a proof. Once a mate is proved the
// search tries again for a shorter one while the budget lasts.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/board.h"

namespace engine {

struct DfpnLimits {
  std::int64_t node_limit = 0;             // 0: no limit
  std::int64_t time_ms = -1;               // -1: no limit
  std::span<const MoveWord> root_moves{};  // when not empty, the attacker's first move is one of these
  bool shortest = true;                    // after the first proof, look for shorter mates
};

struct DfpnResult {
  enum class Status { mate, no_mate, unknown };
  Status status = Status::unknown;
  std::vector<MoveWord> line;  // the mating line from the side to move, when status is mate
  std::int64_t nodes = 0;      // positions expanded
};

// Looks for a forced mate by the side to move on `b` (unchanged on return).
// Unknown when the budget ran out or `stop` was raised before an answer.
DfpnResult dfpn(Board& b, const DfpnLimits& limits, const std::atomic<bool>& stop);

// A mate in one or three plies for the side to move, by a small fixed-depth
// search over checks (no table, no allocation); the shorter mate first.
bool mate_in_3(Board& b, MoveWord& first);
// A mate in one for the side to move: its mating check, when there is one.
bool mate_in_1(Board& b, MoveWord& first);

}  // namespace engine
