// What one search thread learns about quiet moves: a history by side, piece
// and destination, the move that last refuted each move (countermoves), and
// continuation tables of how a move fared after an earlier one.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/board.h"
#include "engine/correction.h"
#include "rules/position.h"

namespace engine {

// History's piece index: the piece's kind, or 16 + kind for a drop.
inline int history_piece(const Board& b, MoveWord m) {
  return move_is_drop(m) ? 16 + move_drop_kind(m) : std::abs(b.sq[move_from(m)]);
}

// A destination as seen from the mover (gote's mirrored), so both sides share
// the continuation tables.
inline int mover_square(int side, int to) { return side == SENTE ? rules_square[to] - 1 : 81 - rules_square[to]; }

// Continuation history: by an earlier move's piece and destination, then this
// move's piece and destination.
inline constexpr int HISTORY_PIECES = 24;
using ContinuationTable = std::int16_t[HISTORY_PIECES][81];

struct History {
  int quiet[2][32][BOARD_SIZE];
  MoveWord countermoves[2][32][BOARD_SIZE];
  ContinuationTable continuation[HISTORY_PIECES][81];
  // Read after a null move or before the root: all zero, never written.
  ContinuationTable none;
  CorrectionHistory correction;

  void clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

  // The ordering score of a quiet move: its history and its two continuations.
  int quiet_score(const Board& b, const ContinuationTable* const earlier[2], MoveWord m, int moved) const {
    const int to = move_to(m), mto = mover_square(b.side, to);
    return quiet[b.side][moved][to] + (*earlier[0])[moved][mto] + (*earlier[1])[moved][mto];
  }

  // Moves a quiet move's scores toward +-16384 by `delta` (gravity: the more a
  // score already says, the less it moves).
  void adjust(const Board& b, ContinuationTable* const earlier[2], MoveWord m, int delta) {
    const int piece = history_piece(b, m), to = move_to(m), mto = mover_square(b.side, to);
    int& h = quiet[b.side][piece][to];
    h += delta - h * std::abs(delta) / 16384;
    for (int i = 0; i < 2; ++i)
      if (earlier[i] != &none) {
        std::int16_t& c = (*earlier[i])[piece][mto];
        c = static_cast<std::int16_t>(c + delta - c * std::abs(delta) / 16384);
      }
  }
};

}  // namespace engine
