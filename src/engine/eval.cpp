#include "engine/eval.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "engine/eval_king_tables.h"
#include "engine/eval_weights.h"

namespace engine {

namespace {

// The helpers are inlined into evaluate(), where the weights are the constant
// default table, so its loads fold to immediates as if the table were literal.

// The danger to the king of `side`, as a penalty in centipawns.
[[gnu::always_inline]] inline int king_danger(const EvalWeights& w, const Board& b, int side) {
  const int k = b.king[side];
  if (k == 0) return 0;
  const int enemy_sign = side == SENTE ? -1 : 1;
  int attack = 0;
  int defence = 0;
  int open = 0;
  int board_attackers = 0;
  for (int dr = -2; dr <= 2; ++dr) {
    for (int df = -2; df <= 2; ++df) {
      if (dr == 0 && df == 0) continue;
      const int q = k + dr * 11 + df;
      if (q < 0 || q >= BOARD_SIZE) continue;
      const int p = b.sq[q];
      if (p == WALL) continue;
      const bool near = std::abs(dr) <= 1 && std::abs(df) <= 1;
      if (p == 0) {
        if (near) ++open;
      } else if (p * enemy_sign > 0) {
        int a = w.king_attack[std::abs(p)];
        if (near) a += a * w.king_attack_near / 100;
        attack += a;
        ++board_attackers;
      } else {
        defence += w.king_defend[std::abs(p)];
      }
    }
  }
  const int enemy = side ^ 1;
  int escapes = 0;
  for (int d : {-12, -11, -10, -1, 1, 10, 11, 12}) {
    const int q = k + d;
    const int p = b.sq[q];
    if (p == WALL) continue;
    const bool own_piece = p != 0 && (p * enemy_sign < 0);
    if (attacked(b, q, enemy)) attack += w.king_square_attacked;
    else if (!own_piece) ++escapes;
  }
  if (escapes == 0) attack += w.king_no_escape;
  int hand_attack = 0;
  for (int kind = FU; kind <= HI; ++kind)
    if (b.hand[enemy][kind] > 0) hand_attack += w.hand_attack[kind] + (b.hand[enemy][kind] > 1 ? w.hand_attack[kind] / 2 : 0);
  int danger = attack + hand_attack + open * w.king_open_square - defence;
  if (board_attackers == 0) danger /= 2;
  if (danger <= 0) return 0;
  return std::min(w.king_danger_cap, danger * danger / w.king_danger_divisor);
}

}  // namespace

constexpr std::array<std::array<std::uint8_t, BOARD_SIZE>, BOARD_SIZE> make_distances() {
  std::array<std::array<std::uint8_t, BOARD_SIZE>, BOARD_SIZE> d{};
  for (int a = 0; a < BOARD_SIZE; ++a)
    for (int c = 0; c < BOARD_SIZE; ++c) {
      const int dr = a / 11 > c / 11 ? a / 11 - c / 11 : c / 11 - a / 11;
      const int df = a % 11 > c % 11 ? a % 11 - c % 11 : c % 11 - a % 11;
      d[a][c] = static_cast<std::uint8_t>(std::min(8, dr > df ? dr : df));
    }
  return d;
}
// King steps between two internal squares (at most 8).
constexpr auto distances = make_distances();
inline int distance(int a, int c) { return distances[a][c]; }

// Pieces drawn toward the enemy king (attack) and kept by their own (defence), sente's view.
[[gnu::always_inline]] inline int king_proximity(const EvalWeights& w, const Board& b) {
  const int ks = b.king[SENTE];
  const int kg = b.king[GOTE];
  int sum = 0;
  for_each_square(b.occupied[SENTE], [&](int s) {
    const int p = b.sq[s];
    if (p == OU) return;
    if (kg) sum += w.near_enemy_king[p][distance(s, kg)];
    if (ks) sum += w.near_own_king[p][distance(s, ks)];
  });
  for_each_square(b.occupied[GOTE], [&](int s) {
    const int p = b.sq[s];
    if (p == -OU) return;
    if (ks) sum -= w.near_enemy_king[-p][distance(s, ks)];
    if (kg) sum -= w.near_own_king[-p][distance(s, kg)];
  });
  return sum;
}

namespace {

// Squares a slider reaches along its lines (empty, or the first enemy piece),
// counted from its typical reach, sente's view.
inline constexpr int typical_reach[16] = {0, 0, 2, 0, 0, 0, 7, 8, 0, 0, 0, 0, 0, 0, 7, 8};

// Counts the squares reached along one line and, in `zone`, those next to the enemy king.
[[gnu::always_inline]] inline int reach(const Board& b, int s, int d, int sign, int enemy_king, int& zone) {
  int n = 0;
  int q = s + d;
  for (; b.sq[q] == 0; q += d) {
    ++n;
    zone += distance(q, enemy_king) <= 1;
  }
  if (b.sq[q] != WALL && b.sq[q] * sign < 0) {
    ++n;
    zone += distance(q, enemy_king) <= 1;
  }
  return n;
}

[[gnu::always_inline]] inline int slider_mobility(const EvalWeights& w, const Board& b, int side) {
  const int sign = side == SENTE ? 1 : -1;
  const int enemy_king = b.king[side ^ 1] != 0 ? b.king[side ^ 1] : 0;
  int sum = 0;
  int zone = 0;
  for_each_square(b.occupied[side], [&](int s) {
    const int kind = b.sq[s] * sign;
    int n;
    switch (kind) {
      case KY: n = reach(b, s, -11 * sign, sign, enemy_king, zone); break;
      case KA: case UM: n = reach(b, s, -12, sign, enemy_king, zone) + reach(b, s, -10, sign, enemy_king, zone) + reach(b, s, 10, sign, enemy_king, zone) + reach(b, s, 12, sign, enemy_king, zone); break;
      case HI: case RY: n = reach(b, s, -11, sign, enemy_king, zone) + reach(b, s, 11, sign, enemy_king, zone) + reach(b, s, -1, sign, enemy_king, zone) + reach(b, s, 1, sign, enemy_king, zone); break;
      default: return;
    }
    sum += w.mobility[kind] * (n - typical_reach[kind]);
  });
  return sum + (enemy_king != 0 ? w.slider_king_zone * zone : 0);
}

// What the side to move's golds and big pieces stand to lose where they are
// attacked, sente's view: its move can save the worst of them, seldom a
// second one as well.
[[gnu::always_inline]] inline int threats(const EvalWeights& w, const Board& b) {
  const int mover = b.side;
  const int sign = mover == SENTE ? 1 : -1;
  int worst = 0;
  int second = 0;
  for_each_square(b.occupied[mover], [&](int s) {
    const int kind = b.sq[s] * sign;
    if (kind != KI && kind != KA && kind != HI && kind != UM && kind != RY) return;
    const int attacker = cheapest_attacker(b, s, mover ^ 1);
    if (attacker == 0) return;
    const int value = piece_value(kind);
    const int loss = attacked(b, s, mover) ? std::max(0, value - attacker) : value;
    if (loss > worst) {
      second = worst;
      worst = loss;
    } else if (loss > second) {
      second = loss;
    }
  });
  return -sign * (worst * w.threat_worst + second * w.threat_second) / 100;
}

// What Board::material holds, computed from scratch with the given weights.
int material_with(const EvalWeights& w, const Board& b) {
  int sum = 0;
  for (int s : board_squares) {
    const int p = b.sq[s];
    if (p == 0) continue;
    const int m = std::abs(p);
    const int rank = s / 11 - 1;
    const int relative_rank = p > 0 ? rank : 10 - rank;
    const int value = w.piece[m] + w.rank_bonus[m][relative_rank - 1] + w.file_bonus[m][std::abs(s % 11 - 5)];
    sum += p > 0 ? value : -value;
  }
  for (int k = 1; k < 8; ++k) sum += (b.hand[SENTE][k] - b.hand[GOTE][k]) * w.hand[k];
  return sum;
}

// Material and placement past the knee, either way, count at the slope.
[[gnu::always_inline]] inline int material_beyond_knee(const EvalWeights& w, int material) {
  const int knee = w.material_knee;
  if (knee <= 0) return material;
  const int inside = std::clamp(material, -knee, knee);
  return inside + (material - inside) * w.material_slope / 100;
}

[[gnu::always_inline]] inline int evaluate_from(const EvalWeights& w, const Board& b, int material) {
  const int sente_view = material_beyond_knee(w, material) + slider_mobility(w, b, SENTE) -
                         slider_mobility(w, b, GOTE) + king_proximity(w, b) +
                         king_table_score(default_king_tables, b) - king_danger(w, b, SENTE) +
                         king_danger(w, b, GOTE) + threats(w, b);
  return (b.side == SENTE ? sente_view : -sente_view) + w.tempo;
}

}  // namespace

int evaluate(const Board& b) { return evaluate_from(default_weights, b, b.material); }

int evaluate_with(const EvalWeights& w, const Board& b) { return evaluate_from(w, b, material_with(w, b)); }

}  // namespace engine
