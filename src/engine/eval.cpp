#include "engine/eval.h"

#include <algorithm>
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
  int hand_attack = 0;
  for (int kind = FU; kind <= HI; ++kind)
    if (b.hand[enemy][kind] > 0) hand_attack += w.hand_attack[kind] + (b.hand[enemy][kind] > 1 ? w.hand_attack[kind] / 2 : 0);
  int danger = attack + hand_attack + open * w.king_open_square - defence;
  if (board_attackers == 0) danger /= 2;
  if (danger <= 0) return 0;
  return std::min(w.king_danger_cap, danger * danger / w.king_danger_divisor);
}

}  // namespace

int evaluate(const Board& b) {
  const int sente_view = b.material - king_danger(b, SENTE) + king_danger(b, GOTE);
  return (b.side == SENTE ? sente_view : -sente_view) + default_weights.tempo;
}

}  // namespace engine
