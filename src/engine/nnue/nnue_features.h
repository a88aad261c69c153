// The network's inputs: every piece on the board and every piece in hand,
// seen from one side (its point of view) and placed by where that side's
// king stands.
//
// A point of view turns the board so that its side plays up the board (gote:
// square s becomes 82 - s) and calls its pieces "own", the other's "enemy".
// When its king stands on files 6..9 of the turned board, the board is also
// mirrored left to right, so a king on the left and one on the right share
// weights. The king then falls into one of KING_BUCKETS buckets, a build-time
// choice (CMake's TAVIKORUN_NET_BUCKETS):
//
//   9:  rank 9 (back rank), rank 8, ranks 1..7  x  files {1,2}, {3,4}, {5}
//   45: each of the 9 ranks x each of the files 1..5 (every king square)
//
// Within a bucket each input is one of
//   board: (own|enemy) x 14 kinds (kings included) x 81 squares   2268
//   hand:  (own|enemy) x the n-th piece of a kind (18 FU, 4 KY, 4 KE,
//          4 GI, 4 KI, 2 KA, 2 HI: n pieces in hand light n inputs)  76
// so a move changes at most two inputs off and two on, and only a move of
// the side's own king into another bucket or across the middle file asks
// for its sums to be recomputed.
//
// Why 9 buckets by default: the data are our own, a few million positions
// per session, and each weight must see enough of them. With a bucket a
// king square most would see almost none (the trainer shares each input's
// row across the buckets, which helps); 9 buckets keep the king's shelter
// (back rank, one up, out in the open; corner, side, centre) and the exact
// king square is still an input of its own.
#pragma once

#include <array>
#include <cstdint>

#include "rules/position.h"

namespace engine::nnue {

#ifndef TAVIKORUN_NET_BUCKETS
#define TAVIKORUN_NET_BUCKETS 9
#endif
inline constexpr int KING_BUCKETS = TAVIKORUN_NET_BUCKETS;
static_assert(KING_BUCKETS == 9 || KING_BUCKETS == 45, "the king buckets are 9 or 45");
inline constexpr int BOARD_KINDS = 14;
inline constexpr int BOARD_INPUTS = 2 * BOARD_KINDS * 81;
inline constexpr int HAND_INPUTS_PER_SIDE = 38;
inline constexpr int INPUTS_PER_BUCKET = BOARD_INPUTS + 2 * HAND_INPUTS_PER_SIDE;
inline constexpr int INPUTS = KING_BUCKETS * INPUTS_PER_BUCKET;
static_assert(INPUTS_PER_BUCKET == 2344);

// The kinds 1..15 (13 never occurs) as 0..13.
inline constexpr std::array<int, 16> kind_slot = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1, 12, 13};
// Pieces of a kind a hand can hold, and where its inputs start.
inline constexpr std::array<int, 8> hand_limit = {0, 18, 4, 4, 4, 4, 2, 2};
inline constexpr std::array<int, 8> hand_start = {0, 0, 18, 22, 26, 30, 34, 36};
static_assert(hand_start[7] + hand_limit[7] == HAND_INPUTS_PER_SIDE);

// Where a side's king puts its view: the bucket's first input and whether
// the board is mirrored. A missing king (rules square 0) takes the bucket
// of the starting square.
struct KingView {
  int base;
  bool mirror;
  friend bool operator==(const KingView&, const KingView&) = default;
};

// The rules square as `side` sees it (turned for gote), before mirroring.
constexpr int turned(int side, int square) { return side == SENTE ? square : 82 - square; }

// king_view in a layout of `buckets` king buckets (9 or 45), whatever the
// build's: the trainer widens a net of 9 to this build's layout by it.
constexpr KingView king_view_in(int buckets, int side, int king_square) {
  const int s = king_square == 0 ? 77 : turned(side, king_square);  // 77: file 5, rank 9
  const int file = (s - 1) % 9 + 1;
  const int rank = (s - 1) / 9 + 1;
  const bool mirror = file > 5;
  const int f = mirror ? 10 - file : file;
  if (buckets == 45) return {((9 - rank) * 5 + f - 1) * INPUTS_PER_BUCKET, mirror};
  const int row = rank == 9 ? 0 : rank == 8 ? 1 : 2;
  const int column = f <= 2 ? 0 : f <= 4 ? 1 : 2;
  return {(row * 3 + column) * INPUTS_PER_BUCKET, mirror};
}

constexpr KingView king_view(int side, int king_square) { return king_view_in(KING_BUCKETS, side, king_square); }

// The input of piece `code` on rules square `square`, from `side`'s view.
constexpr int board_input(int side, KingView view, int code, int square) {
  int s = turned(side, square);
  if (view.mirror) s += 10 - 2 * ((s - 1) % 9 + 1);
  const int own = (code > 0) == (side == SENTE) ? 0 : 1;
  return view.base + (own * BOARD_KINDS + kind_slot[code < 0 ? -code : code]) * 81 + s - 1;
}

// The input of the n-th piece (1-based) of `kind` in `owner`'s hand, from
// `side`'s view; -1 beyond what a hand can hold.
constexpr int hand_input(int side, KingView view, int owner, int kind, int n) {
  if (n < 1 || n > hand_limit[kind]) return -1;
  return view.base + BOARD_INPUTS + (owner == side ? 0 : HAND_INPUTS_PER_SIDE) + hand_start[kind] + n - 1;
}

}  // namespace engine::nnue
