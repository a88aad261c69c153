#include "engine/attacks.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/eval_weights.h"

namespace engine {

namespace {

constexpr int magnitude(int p) { return p < 0 ? -p : p; }

// Per attacking side and direction j: 1 for the piece codes of that side that
// attack a square from one step along DIRECTION[j] (step_attacker), or from
// further along that line with nothing between (line_attacker).
using AttackerTable = std::array<std::array<CodeTable, 8>, 2>;
constexpr AttackerTable attacker_table(const CodeTable& mask) {
  AttackerTable t{};
  for (int by = 0; by < 2; ++by)
    for (int j = 0; j < 8; ++j)
      for (int p = -15; p <= 15; ++p)
        t[by][j][code_index(p)] = own_piece[by][code_index(p)] && (mask[code_index(p)] >> OPPOSITE[j] & 1);
  return t;
}
constexpr AttackerTable step_attacker = attacker_table(reach.near);
constexpr AttackerTable line_attacker = attacker_table(reach.slide);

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
  const int sign = by == SENTE ? 1 : -1;
  for (int j = 0; j < 8; ++j) {
    const int d = DIRECTION[j];
    int q = s + d;
    int p = b.sq[q];
    if (p == 0) {
      do {
        q += d;
        p = b.sq[q];
      } while (p == 0);
      if (p * sign > 0 && (reach.slide[code_index(p)] >> OPPOSITE[j] & 1) && n < 2) out[n++] = q;
    } else if (p * sign > 0 && (reach.near[code_index(p)] >> OPPOSITE[j] & 1) && n < 2) {
      out[n++] = q;
    }
  }
  const int knight = by == SENTE ? KE : -KE;
  const int back = by == SENTE ? 22 : -22;
  for (int q : {s + back - 1, s + back + 1})
    if (q >= 0 && q < BOARD_SIZE && b.sq[q] == knight && n < 2) out[n++] = q;
  return n;
}

namespace {

// Whether a piece of side By attacks s from along DIRECTION[J].
template <int By, int J>
[[gnu::always_inline]] inline bool attacks_along(const std::int8_t* sq, int s) {
  constexpr int d = DIRECTION[J];
  int q = s + d;
  int p = sq[q];
  if (p != 0) return step_attacker[By][J][code_index(p)] != 0;
  do {
    q += d;
    p = sq[q];
  } while (p == 0);
  return line_attacker[By][J][code_index(p)] != 0;
}

template <int By, int... J>
bool attacked_by(const std::int8_t* sq, int s, std::integer_sequence<int, J...>) {
  if ((attacks_along<By, J>(sq, s) || ...)) return true;
  // An on-board square keeps both knight squares inside the padded board.
  constexpr int knight = By == SENTE ? KE : -KE;
  constexpr int back = By == SENTE ? 22 : -22;
  return sq[s + back - 1] == knight || sq[s + back + 1] == knight;
}

}  // namespace

bool attacked(const Board& b, int s, int by) {
  if (s == 0) return false;
  constexpr auto directions = std::make_integer_sequence<int, 8>();
  return by == SENTE ? attacked_by<SENTE>(b.sq, s, directions) : attacked_by<GOTE>(b.sq, s, directions);
}

int cheapest_attacker(const Board& b, int s, int by) {
  const int sign = by == SENTE ? 1 : -1;
  int cheapest = 0;
  const auto consider = [&](int p) {
    const int v = exchange_value[code_index(p)];
    if (cheapest == 0 || v < cheapest) cheapest = v;
  };
  for (int j = 0; j < 8; ++j) {
    const int d = DIRECTION[j];
    int q = s + d;
    int p = b.sq[q];
    if (p != 0) {
      if (p * sign > 0 && (reach.near[code_index(p)] >> OPPOSITE[j] & 1)) consider(p);
      continue;
    }
    do {
      q += d;
      p = b.sq[q];
    } while (p == 0);
    if (p * sign > 0 && (reach.slide[code_index(p)] >> OPPOSITE[j] & 1)) consider(p);  // a wall's masks are empty
  }
  const int knight = by == SENTE ? KE : -KE;
  const int back = by == SENTE ? 22 : -22;
  if (b.sq[s + back - 1] == knight || b.sq[s + back + 1] == knight) consider(knight);
  return cheapest;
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
      int t = to + step;
      while (t != k && (b.sq[t] == 0 || t == from)) t += step;
      if (t == k) return true;
    }
  }
  // Leaving a line from the king uncovers a slider of the mover behind, unless
  // the piece stays on that line (then it still blocks it).
  if (from == 0 || !aligned[k][from]) return false;
  const int step = step_toward(k, from);
  if (aligned[k][to] && step_toward(k, to) == step) return false;
  for (int t = k + step; t != from; t += step)
    if (b.sq[t] != 0) return false;
  int t = from + step;
  while (b.sq[t] == 0) t += step;
  return line_attacker[side][step_index(step)][code_index(b.sq[t])] != 0;
}

namespace {

// Where a piece of side By attacking s from along DIRECTION[J] stands, or 0.
template <int By, int J>
[[gnu::always_inline]] inline int attacker_along(const std::int8_t* sq, int s) {
  constexpr int d = DIRECTION[J];
  int q = s + d;
  int p = sq[q];
  if (p != 0) return step_attacker[By][J][code_index(p)] ? q : 0;
  do {
    q += d;
    p = sq[q];
  } while (p == 0);
  return line_attacker[By][J][code_index(p)] ? q : 0;
}

// The least valuable piece of By attacking s on the scratch board, or 0; the
// first found (knights, then the directions in order) among equals.
template <int By, int... J>
int least_attacker(const std::int8_t* sq, int s, int& value, std::integer_sequence<int, J...>) {
  int best = 0;
  value = 1 << 20;
  auto consider = [&](int q) {
    if (q != 0 && exchange_value[code_index(sq[q])] < value) {
      value = exchange_value[code_index(sq[q])];
      best = q;
    }
  };
  constexpr int knight = By == SENTE ? KE : -KE;
  constexpr int back = By == SENTE ? 22 : -22;
  if (sq[s + back - 1] == knight) consider(s + back - 1);
  if (sq[s + back + 1] == knight) consider(s + back + 1);
  (consider(attacker_along<By, J>(sq, s)), ...);
  return best;
}

}  // namespace

int see(const Board& b, MoveWord m) {
  if (move_is_drop(m)) return 0;
  std::int8_t sq[BOARD_SIZE];
  std::memcpy(sq, b.sq, sizeof sq);
  const int to = move_to(m);
  const int from = move_from(m);
  int gain[40];
  int depth = 0;
  gain[0] = sq[to] == 0 ? 0 : piece_value(sq[to]);
  int on_square = exchange_value[code_index(sq[from])];
  sq[from] = 0;
  int side = b.side ^ 1;
  constexpr auto directions = std::make_integer_sequence<int, 8>();
  for (;;) {
    int value;
    const int a = side == SENTE ? least_attacker<SENTE>(sq, to, value, directions)
                                : least_attacker<GOTE>(sq, to, value, directions);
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

}  // namespace engine
