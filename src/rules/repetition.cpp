#include "rules/repetition.h"

#include <algorithm>
#include <cstring>

#include "rules/attack.h"

namespace {

bool on_board(int square) { return square >= 1 && square <= 81; }

bool is_drop(int from) { return from > DROP_BASE && from <= DROP_BASE + 7; }

bool can_promote(int piece) {
  const int magnitude = piece < 0 ? -piece : piece;
  return magnitude != 0 && magnitude <= HI && magnitude != KI;
}

// Squares in range: enough for the cycle walk, which keeps no hands.
bool in_range(int from, int to) { return on_board(to) && (on_board(from) || is_drop(from)) && from != to; }

// A recorded ply that could not have been played on `board` (a damaged or
// foreign record) is skipped, so a replay never indexes outside the position
// nor makes pieces out of nothing.
bool playable(const Position& board, int from, int to, int side, int promote) {
  if (!in_range(from, to)) return false;
  const int sign = side == SENTE ? 1 : -1;
  if (is_drop(from)) {
    const int hand = side == SENTE ? SENTE_HAND : GOTE_HAND;
    return board[hand + from - DROP_BASE] > 0 && board[to] == 0;
  }
  return board[from] * sign > 0 && board[to] * sign <= 0 && (promote == 0 || can_promote(board[from]));
}

// The last ply the record can hold, so a bad ply count never reads past it.
int replay_end(int ply) { return std::min(ply, MAX_PLIES); }

// Squares and both hands agree; the king-square bytes follow from the squares.
bool same_position(const Position& a, const Position& b) { return std::memcmp(a, b, SENTE_KING) == 0; }

// Plays ply `ply` of the cycle walk: only squares and the checked king's
// square `king` follow. The checked side's pieces matter only as blockers, so
// its drops land as pawns and its promotions are ignored; hands are not kept.
void replay_for_check(Position& board, const std::uint8_t* game_record, int ply, int mover, int& king) {
  int from, to, promote;
  decode_ply(game_record, ply, from, to, promote);
  if (!in_range(from, to)) return;
  const int sign = mover == SENTE ? 1 : -1;
  if ((ply & 1) != mover) {
    if (from > DROP_BASE) {
      board[to] = static_cast<std::int8_t>(-sign * FU);
      return;
    }
    const std::int8_t piece = board[from];
    board[to] = piece;
    board[from] = 0;
    if (piece == -sign * OU) king = to;
    return;
  }
  if (from > DROP_BASE) {
    board[to] = static_cast<std::int8_t>(sign * (from - DROP_BASE));
    return;
  }
  const int piece = board[from];
  const bool promotes = promote != 0 && can_promote(piece);
  board[to] = static_cast<std::int8_t>(promotes ? piece + sign * PROMOTION_STEP : piece);
  board[from] = 0;
}

}  // namespace

void replay_ply(Position& board, const std::uint8_t* game_record, int ply) {
  int from, to, promote;
  decode_ply(game_record, ply, from, to, promote);
  if (!playable(board, from, to, ply & 1, promote)) return;
  apply_move(board, from, to, ply & 1, promote);
}

int count_repetition(const Position& position, int ply, const std::uint8_t* game_record) {
  int count = 1;
  Position board;
  std::memcpy(board, start_position, sizeof board);
  const int end = replay_end(ply);
  for (int p = start_ply; p < end; ++p) {
    if ((p & 1) == (ply & 1) && same_position(board, position)) ++count;
    replay_ply(board, game_record, p);
  }
  return count;
}

int perpetual_check(const std::uint8_t* game_record, const Position& after, int ply) {
  const int mover = ply & 1;
  Position board;
  std::memcpy(board, start_position, sizeof board);
  int occurrences = 0;
  int first = -1;
  const int end = replay_end(ply);
  for (int p = start_ply; p < end; ++p) {
    if ((p & 1) != mover && same_position(board, after)) {
      if (occurrences++ == 0) first = p;
    }
    replay_ply(board, game_record, p);
  }
  if (occurrences == 0) return 0;

  // Walk the cycle from its first occurrence: every position after a move of
  // the mover, the candidate's own included, must leave the king attacked.
  std::memcpy(board, after, sizeof board);
  int king = after[mover == SENTE ? GOTE_KING : SENTE_KING];
  for (int q = first;; q += 2) {
    const int attacker = mover == SENTE ? attacked_by_sente(board, king) : attacked_by_gote(board, king);
    if (attacker == 0) return 0;
    if (q + 1 >= end) break;
    replay_for_check(board, game_record, q, mover, king);
    replay_for_check(board, game_record, q + 1, mover, king);
  }
  return occurrences >= 3 ? PERPETUAL_CHECK : 0;
}
