#include "engine/movegen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <span>

#include "engine/attacks.h"

namespace engine {

namespace {

// closed[side][code_index(p)]: a piece of side cannot move onto a square
// holding p (its own piece or the wall).
using SideTable = std::array<CodeTable, 2>;
constexpr SideTable closed = [] {
  SideTable t{};
  for (int side = 0; side < 2; ++side)
    for (int p = -16; p < CODE_TABLE - 16; ++p)
      t[side][code_index(p)] = own_piece[side][code_index(p)] || p == WALL;
  return t;
}();

inline bool own(int p, int side) { return own_piece[side][code_index(p)] != 0; }

bool can_promote_kind(int magnitude) {
  return magnitude == FU || magnitude == KY || magnitude == KE || magnitude == GI || magnitude == KA ||
         magnitude == HI;
}

// Relative rank 1..9 from the mover's side (1: the far back rank).
int relative_rank(int s, int side) { return side == SENTE ? rank_of[s] : 10 - rank_of[s]; }

bool in_zone(int s, int side) { return relative_rank(s, side) <= 3; }

// A piece of this magnitude could never move again from relative rank r.
bool dead_at(int magnitude, int r) {
  if (magnitude == FU || magnitude == KY) return r <= 1;
  if (magnitude == KE) return r <= 2;
  return false;
}

inline void push(MoveList& list, MoveWord m) {
  if (list.count < MAX_MOVES) list.moves[list.count++] = m;
}

// Adds the move from s to t with its promotion choices.
inline void add_board_move(MoveList& list, int p, int s, int t, int side, bool every_choice) {
  const int m = std::abs(p);
  if (can_promote_kind(m) && (in_zone(s, side) || in_zone(t, side))) {
    push(list, make_board_move(s, t, true));
    if (dead_at(m, relative_rank(t, side))) return;
    if (!every_choice && (m == FU || m == KA || m == HI)) return;
  }
  push(list, make_board_move(s, t, false));
}

// Board moves of the piece on s; `target` (when given) limits the destinations.
template <bool CapturesOnly>
void piece_moves(const Board& b, int s, bool every_choice, const std::uint8_t* target, MoveList& list) {
  const int p = b.sq[s];
  const int side = b.side;
  const int m = std::abs(p);
  if (m == KE) {
    const int fwd = side == SENTE ? -11 : 11;
    for (int d : {fwd + fwd - 1, fwd + fwd + 1}) {
      const int t = s + d;
      if (t < 0 || t >= BOARD_SIZE) continue;
      const int q = b.sq[t];
      if (closed[side][code_index(q)]) continue;
      if (CapturesOnly && q == 0) continue;
      if (target && !target[t]) continue;
      add_board_move(list, p, s, t, side, every_choice);
    }
    return;
  }
  const std::uint8_t near = reach.near[code_index(p)];
  const std::uint8_t slide = reach.slide[code_index(p)];
  for (unsigned directions = near; directions != 0; directions &= directions - 1) {
    const int j = std::countr_zero(directions);
    const int d = DIRECTION[j];
    // A slide ends on the first piece or the wall; every square before it is empty.
    const int end = (slide >> j & 1) ? first_occupied(b.sq, s, d) : s + d;
    if (!CapturesOnly)
      for (int t = s + d; t != end; t += d)
        if (!target || target[t]) add_board_move(list, p, s, t, side, every_choice);
    const int q = b.sq[end];
    if (closed[side][code_index(q)]) continue;
    if ((!CapturesOnly || q != 0) && (!target || target[end]))
      add_board_move(list, p, s, end, side, every_choice);
    else if (CapturesOnly && q == 0 && m == FU && in_zone(end, side) && (!target || target[end]))
      add_board_move(list, p, s, end, side, false);  // a quiet pawn promotion
  }
}

// Drops on the empty squares among `squares` (in board order); no squares: on every empty square.
void drops(const Board& b, std::span<const std::uint8_t> squares, MoveList& list) {
  const int side = b.side;
  // The kinds in hand that may be dropped on relative rank 1, on rank 2, and further back.
  int kinds[3][7];
  int count[3] = {0, 0, 0};
  for (int k = FU; k <= HI; ++k) {
    if (b.hand[side][k] == 0) continue;
    for (int r = 1; r <= 3; ++r)
      if (!dead_at(k, r)) kinds[r - 1][count[r - 1]++] = k;
  }
  if (count[2] == 0) return;
  const unsigned pawn_files = b.pawn_files[side];
  auto drop_on = [&](int s) {
    const int r = std::min(relative_rank(s, side), 3) - 1;
    const int n = count[r];
    // Pawns come first among the kinds, so a file with a pawn only skips the first.
    int i = n > 0 && kinds[r][0] == FU && (pawn_files >> file_of[s] & 1) ? 1 : 0;
    for (; i < n; ++i) push(list, make_drop(kinds[r][i], s));
  };
  if (squares.empty()) {
    constexpr std::uint64_t high_squares = (std::uint64_t{1} << (81 - 64)) - 1;
    const std::uint64_t empty[2] = {~(b.occupied[0][0] | b.occupied[1][0]),
                                    ~(b.occupied[0][1] | b.occupied[1][1]) & high_squares};
    for_each_square(empty, drop_on);
    return;
  }
  for (int s : squares)
    if (b.sq[s] == 0) drop_on(s);
}

}  // namespace

void generate(const Board& b, GenMode mode, bool every_promotion_choice, MoveList& list) {
  list.count = 0;
  const int side = b.side;
  if (mode == GenMode::captures)
    for_each_square(b.occupied[side],
                    [&](int s) { piece_moves<true>(b, s, every_promotion_choice, nullptr, list); });
  else
    for_each_square(b.occupied[side],
                    [&](int s) { piece_moves<false>(b, s, every_promotion_choice, nullptr, list); });
  if (mode == GenMode::all) drops(b, {}, list);
}

void generate_evasions(const Board& b, bool every_promotion_choice, MoveList& list) {
  list.count = 0;
  const int side = b.side;
  const int k = b.king[side];
  int checkers[2];
  const int n = k == 0 ? 0 : find_checkers(b, k, side ^ 1, checkers);
  if (n == 0) {
    generate(b, GenMode::all, every_promotion_choice, list);
    return;
  }
  // In double check only the king can move.
  if (n == 2) {
    piece_moves<false>(b, k, every_promotion_choice, nullptr, list);
    return;
  }
  // Targets: the checker's square and the squares strictly between a distant
  // slider and the king (`blocks`, in board order, like every drop list).
  std::uint8_t target[BOARD_SIZE] = {};
  std::uint8_t blocks[BOARD_SIZE];
  int block_count = 0;
  const int c = checkers[0];
  target[c] = 1;
  const int step = aligned[k][c] ? step_toward(k, c) : 0;
  if (step != 0 && k + step != c) {
    const int first = step > 0 ? k + step : c - step;
    const int last = step > 0 ? c : k;
    const int up = std::abs(step);
    for (int t = first; t != last; t += up) {
      target[t] = 1;
      blocks[block_count++] = static_cast<std::uint8_t>(t);
    }
  }
  const int fwd = side == SENTE ? -11 : 11;
  for_each_square(b.occupied[side], [&](int s) {
    const int p = b.sq[s];
    if (s != k) {
      // Skip a piece that cannot reach the checker or a blocking square.
      bool reaches = false;
      if (std::abs(p) == KE) {
        reaches = target[s + 2 * fwd - 1] || target[s + 2 * fwd + 1];
      } else {
        reaches = aligned[c][s];
        for (int i = 0; i < block_count && !reaches; ++i) reaches = aligned[blocks[i]][s];
      }
      if (!reaches) return;
    }
    piece_moves<false>(b, s, every_promotion_choice, s == k ? nullptr : target, list);
  });
  if (block_count > 0)
    drops(b, std::span<const std::uint8_t>(blocks, static_cast<std::size_t>(block_count)), list);
}

bool pawn_drop_mates_after(Board& b, MoveWord m) {
  if (!move_is_drop(m) || move_drop_kind(m) != FU) return false;
  const int mover = b.side ^ 1;
  const int ahead = move_to(m) + (mover == SENTE ? -11 : 11);
  if (b.king[b.side] != ahead) return false;
  return !has_legal_move(b);
}

bool is_legal(Board& b, MoveWord m) {
  Undo u;
  make_move(b, m, u);
  const bool ok = !mover_in_check(b) && !pawn_drop_mates_after(b, m);
  unmake_move(b, m, u);
  return ok;
}

bool has_legal_move(Board& b) {
  MoveList list;
  generate_evasions(b, true, list);
  for (int i = 0; i < list.count; ++i) {
    Undo u;
    make_move(b, list.moves[i], u);
    // A reply that is itself a mating pawn drop counts as a way out here; it
    // would need the checker's king in front of an interposed pawn, too rare to matter.
    const bool ok = !mover_in_check(b);
    unmake_move(b, list.moves[i], u);
    if (ok) return true;
  }
  return false;
}

void generate_legal(Board& b, MoveList& list) {
  MoveList all;
  generate_evasions(b, true, all);
  list.count = 0;
  for (int i = 0; i < all.count; ++i)
    if (is_legal(b, all.moves[i])) list.moves[list.count++] = all.moves[i];
}

bool is_pseudo_legal(const Board& b, MoveWord m) {
  const int side = b.side;
  const int to = move_to(m);
  if (to >= BOARD_SIZE || rank_of[to] == 0) return false;
  const int target = b.sq[to];
  if (move_is_drop(m)) {
    const int k = move_drop_kind(m);
    if (k < FU || k > HI || move_promotes(m) || target != 0 || b.hand[side][k] == 0) return false;
    if (dead_at(k, relative_rank(to, side))) return false;
    return k != FU || !(b.pawn_files[side] >> file_of[to] & 1);
  }
  const int from = move_from(m);
  if (from >= BOARD_SIZE || rank_of[from] == 0 || from == to) return false;
  const int p = b.sq[from];
  if (!own(p, side) || own(target, side)) return false;
  const int mag = std::abs(p);
  if (mag == KE) {
    const int fwd = side == SENTE ? -11 : 11;
    if (to != from + 2 * fwd - 1 && to != from + 2 * fwd + 1) return false;
  } else {
    if (!aligned[from][to]) return false;
    const int step = step_toward(from, to);
    const int j = step_index(step);
    if (from + step == to) {
      if (!(reach.near[code_index(p)] >> j & 1)) return false;
    } else {
      // A slide: looking back from the destination, the first piece is the mover.
      if (!(reach.slide[code_index(p)] >> j & 1)) return false;
      if (first_occupied(b.sq, to, -step) != from) return false;
    }
  }
  if (move_promotes(m)) return can_promote_kind(mag) && (in_zone(from, side) || in_zone(to, side));
  return !dead_at(mag, relative_rank(to, side));
}

std::uint64_t perft(Board& b, int depth) {
  if (depth <= 0) return 1;
  MoveList list;
  generate_evasions(b, true, list);
  std::uint64_t n = 0;
  for (int i = 0; i < list.count; ++i) {
    Undo u;
    make_move(b, list.moves[i], u);
    if (!mover_in_check(b) && !pawn_drop_mates_after(b, list.moves[i]))
      n += depth == 1 ? 1 : perft(b, depth - 1);
    unmake_move(b, list.moves[i], u);
  }
  return n;
}

}  // namespace engine
