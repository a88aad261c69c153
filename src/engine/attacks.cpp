#include "engine/attacks.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/eval/eval_weights.h"

namespace engine {

namespace {

constexpr int magnitude(int p) { return p < 0 ? -p : p; }

// attacker[by][j][far][code_index(p)]: p is a piece of `by` that attacks a
// square from the first occupied square along DIRECTION[j], one step away
// (far 0) or further, with nothing between (far 1). The wall is nobody's.
using AttackerTable = std::array<std::array<std::array<CodeTable, 2>, 8>, 2>;
constexpr AttackerTable attacker = [] {
  AttackerTable t{};
  for (int by = 0; by < 2; ++by)
    for (int j = 0; j < 8; ++j)
      for (int p = -15; p <= 15; ++p) {
        const int i = code_index(p);
        if (!own_piece[by][i]) continue;
        t[by][j][0][i] = reach.near[i] >> OPPOSITE[j] & 1;
        t[by][j][1][i] = reach.slide[i] >> OPPOSITE[j] & 1;
      }
  return t;
}();

// Whether the first piece along DIRECTION[j] from s, put in q, is one of
// `by`'s that attacks s from there. Inlined with constant by and j where it
// counts; the neighbour is tested first, as most lines stop there.
[[gnu::always_inline]] inline bool attacks_along(const std::int8_t* sq, int s, int by, int j, int& q) {
  const int d = DIRECTION[j];
  q = s + d;
  if (sq[q] != 0) return attacker[by][j][0][code_index(sq[q])] != 0;
  q = first_occupied(sq, q, d);
  return attacker[by][j][1][code_index(sq[q])] != 0;
}

constexpr auto every_direction = std::make_integer_sequence<int, 8>();

constexpr int value_of(int piece) { return default_weights.piece[magnitude(piece) & 15]; }

// Exchange value by piece code: the material value, a king's far above all.
constexpr auto exchange_value = [] {
  std::array<int, CODE_TABLE> t{};
  for (int p = -15; p <= 15; ++p) t[code_index(p)] = magnitude(p) == OU ? 100000 : value_of(p);
  return t;
}();

}  // namespace

int piece_value(int piece) { return value_of(piece); }

int find_checkers(const Board& b, int s, int by, int* out) {
  int n = 0;
  for (int j = 0; j < 8; ++j) {
    int q;
    if (attacks_along(b.sq, s, by, j, q) && n < 2) out[n++] = q;
  }
  const int knight = by == SENTE ? KE : -KE;
  const int back = by == SENTE ? 22 : -22;
  for (int q : {s + back - 1, s + back + 1})
    if (q >= 0 && q < BOARD_SIZE && b.sq[q] == knight && n < 2) out[n++] = q;
  return n;
}

namespace {

template <int By, int... J>
bool attacked_by(const std::int8_t* sq, int s, std::integer_sequence<int, J...>) {
  int q;
  if ((attacks_along(sq, s, By, J, q) || ...)) return true;
  // An on-board square keeps both knight squares inside the padded board.
  constexpr int knight = By == SENTE ? KE : -KE;
  constexpr int back = By == SENTE ? 22 : -22;
  return sq[s + back - 1] == knight || sq[s + back + 1] == knight;
}

// The least valuable piece of By attacking s, or 0, and its exchange value
// (left above every value when there is none); the first found (knights, then
// the directions in order) among equals. SEE runs it on a scratch board.
template <int By, int... J>
int least_attacker(const std::int8_t* sq, int s, int& value, std::integer_sequence<int, J...>) {
  int best = 0;
  value = 1 << 20;
  auto consider = [&](int q) {
    if (exchange_value[code_index(sq[q])] < value) {
      value = exchange_value[code_index(sq[q])];
      best = q;
    }
  };
  constexpr int knight = By == SENTE ? KE : -KE;
  constexpr int back = By == SENTE ? 22 : -22;
  if (sq[s + back - 1] == knight) consider(s + back - 1);
  if (sq[s + back + 1] == knight) consider(s + back + 1);
  int q;
  ((attacks_along(sq, s, By, J, q) ? consider(q) : void()), ...);
  return best;
}

}  // namespace

bool attacked(const Board& b, int s, int by) {
  if (s == 0) return false;
  return by == SENTE ? attacked_by<SENTE>(b.sq, s, every_direction)
                     : attacked_by<GOTE>(b.sq, s, every_direction);
}

int cheapest_attacker(const Board& b, int s, int by) {
  int value;
  const int q = by == SENTE ? least_attacker<SENTE>(b.sq, s, value, every_direction)
                            : least_attacker<GOTE>(b.sq, s, value, every_direction);
  return q != 0 ? value : 0;
}

bool gives_check(const Board& b, MoveWord m) {
  const int side = b.side;
  const int k = b.king[side ^ 1];
  if (k == 0) return false;
  const int to = move_to(m);
  const int from = move_is_drop(m) ? 0 : move_from(m);
  const int sign = side == SENTE ? 1 : -1;
  const int piece =
      from == 0 ? sign * move_drop_kind(m) : b.sq[from] + (move_promotes(m) ? sign * PROMOTION_STEP : 0);
  // The piece attacks the king from its new square (`from` is empty by then).
  if (std::abs(piece) == KE) {
    const int fwd = side == SENTE ? -11 : 11;
    if (k == to + 2 * fwd - 1 || k == to + 2 * fwd + 1) return true;
  } else if (aligned[k][to]) {
    const int step = step_toward(to, k);
    const int j = step_index(step);
    if (to + step == k) {
      if (reach.near[code_index(piece)] >> j & 1) return true;
    } else if (reach.slide[code_index(piece)] >> j & 1) {
      int t = first_occupied(b.sq, to, step);
      if (t == from) t = first_occupied(b.sq, from, step);
      if (t == k) return true;
    }
  }
  // Leaving a line from the king uncovers a slider of the mover behind, unless
  // the piece stays on that line (then it still blocks it).
  if (from == 0 || !aligned[k][from]) return false;
  const int step = step_toward(k, from);
  if (aligned[k][to] && step_toward(k, to) == step) return false;
  if (first_occupied(b.sq, k, step) != from) return false;
  const int behind = first_occupied(b.sq, from, step);
  return attacker[side][step_index(step)][1][code_index(b.sq[behind])] != 0;
}

namespace {

// The exchange on `to` of the scratch board sq, the mover's piece (worth
// on_square) just arrived there over a victim worth `victim`; `side` moves next.
int exchange(std::int8_t* sq, int to, int victim, int on_square, int side) {
  int gain[40];
  int depth = 0;
  gain[0] = victim;
  for (;;) {
    int value;
    const int a = side == SENTE ? least_attacker<SENTE>(sq, to, value, every_direction)
                                : least_attacker<GOTE>(sq, to, value, every_direction);
    if (a == 0 || depth >= 38) break;
    ++depth;
    gain[depth] = on_square - gain[depth - 1];
    if (on_square >= 100000) break;  // the king was taken: the previous capture was illegal
    on_square = value;
    sq[a] = 0;
    side ^= 1;
  }
  // Each side may stop capturing when going on would cost it.
  for (int d = depth; d > 0; --d)
    if (-gain[d] < gain[d - 1]) gain[d - 1] = -gain[d];
  return gain[0];
}

}  // namespace

int see(const Board& b, MoveWord m) {
  if (move_is_drop(m)) return 0;
  std::int8_t sq[BOARD_SIZE];
  std::memcpy(sq, b.sq, sizeof sq);
  const int to = move_to(m);
  const int from = move_from(m);
  const int victim = sq[to] == 0 ? 0 : piece_value(sq[to]);
  const int on_square = exchange_value[code_index(sq[from])];
  sq[from] = 0;
  return exchange(sq, to, victim, on_square, b.side ^ 1);
}

int drop_see(const Board& b, MoveWord m) {
  std::int8_t sq[BOARD_SIZE];
  std::memcpy(sq, b.sq, sizeof sq);
  return exchange(sq, move_to(m), 0, value_of(move_drop_kind(m)), b.side ^ 1);
}

}  // namespace engine
