#include "engine/eval.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "engine/eval_weights.h"

namespace engine {

namespace {

// The danger to the king of `side`, as a penalty in centipawns.
int king_danger(const Board& b, int side) {
  const int k = b.king[side];
  if (k == 0) return 0;
  const EvalWeights& w = default_weights;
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
int king_proximity(const Board& b) {
  const EvalWeights& w = default_weights;
  const int ks = b.king[SENTE];
  const int kg = b.king[GOTE];
  int sum = 0;
  for (int s : board_squares) {
    const int p = b.sq[s];
    if (p == 0 || p == OU || p == -OU) continue;
    if (p > 0) {
      if (kg) sum += w.near_enemy_king[p][distance(s, kg)];
      if (ks) sum += w.near_own_king[p][distance(s, ks)];
    } else {
      if (ks) sum -= w.near_enemy_king[-p][distance(s, ks)];
      if (kg) sum -= w.near_own_king[-p][distance(s, kg)];
    }
  }
  return sum;
}

int evaluate(const Board& b) {
  const int sente_view = b.material + king_proximity(b) - king_danger(b, SENTE) + king_danger(b, GOTE);
  return (b.side == SENTE ? sente_view : -sente_view) + default_weights.tempo;
}

}  // namespace engine
