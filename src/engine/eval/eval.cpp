#include "engine/eval/eval.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "engine/attacks.h"
#include "engine/eval/eval_king_tables.h"
#include "engine/eval/eval_weights.h"

namespace engine {

namespace {

// The helpers are inlined into evaluate(), where the weights are the constant
// default table, so its loads fold to immediates as if the table were literal.
// evaluate_with() is the plain reference form of the same sum: it tests each
// square next to a king with attacked(), walks every slider line in full and
// adds the king and distance tables piece by piece. A test holds the two equal.

// The squares next to a king, in the order of their bits in a zone mask.
inline constexpr int king_steps[8] = {-12, -11, -10, -1, 1, 10, 11, 12};

// zone_bits[q - k + BOARD_SIZE]: the bit of square q in the zone mask of a king
// on k, 0 when q is not next to it, bit 8 for the king's own square.
constexpr std::array<std::uint16_t, 2 * BOARD_SIZE> make_zone_bits() {
  std::array<std::uint16_t, 2 * BOARD_SIZE> bits{};
  for (int j = 0; j < 8; ++j) bits[king_steps[j] + BOARD_SIZE] = static_cast<std::uint16_t>(1 << j);
  bits[BOARD_SIZE] = 1 << 8;
  return bits;
}
constexpr auto zone_bits = make_zone_bits();
inline unsigned zone_bit(int q, int k) { return zone_bits[q - k + BOARD_SIZE]; }

// Sente's single steps by kind, a knight's jumps and a slider's first step
// along each of its lines included.
struct Steps {
  int count;
  int offsets[8];
};
constexpr Steps steps_of(int kind) {
  switch (kind) {
    case FU: case KY: return {1, {-11}};
    case KE: return {2, {-23, -21}};
    case GI: return {5, {-12, -11, -10, 10, 12}};
    case KI: case TO: case NY: case NK: case NG: return {6, {-12, -11, -10, -1, 1, 11}};
    case KA: return {4, {-12, -10, 10, 12}};
    case HI: return {4, {-11, -1, 1, 11}};
    case OU: case UM: case RY: return {8, {-12, -11, -10, -1, 1, 10, 11, 12}};
    default: return {0, {}};
  }
}

// step_attacks[code + 16][dr + 3][df + 2]: the zone bits a piece standing dr
// rows and df columns from a king attacks by a step or a jump.
using StepAttacks = std::array<std::array<std::array<std::uint8_t, 5>, 7>, 32>;
constexpr StepAttacks make_step_attacks() {
  StepAttacks t{};
  for (int code = -15; code <= 15; ++code) {
    const Steps steps = steps_of(code < 0 ? -code : code);
    for (int dr = -3; dr <= 3; ++dr)
      for (int df = -2; df <= 2; ++df) {
        unsigned bits = 0;
        for (int i = 0; i < steps.count; ++i) {
          const int target = dr * 11 + df + (code < 0 ? -steps.offsets[i] : steps.offsets[i]);
          for (int j = 0; j < 8; ++j)
            if (target == king_steps[j]) bits |= 1u << j;
        }
        t[code + 16][dr + 3][df + 2] = static_cast<std::uint8_t>(bits);
      }
  }
  return t;
}
constexpr StepAttacks step_attacks = make_step_attacks();
inline unsigned steps_onto_zone(int code, int dr, int df) { return step_attacks[code + 16][dr + 3][df + 2]; }

// The danger to the king of `side`, as a penalty in centipawns. When
// `fast`, whether a square next to the king is attacked is read from the
// enemy's steps seen here and `slider_attacks`, the zone bits its sliders'
// lines reach; otherwise attacked() tests each square.
template <bool fast>
[[gnu::always_inline]] inline int king_danger(const EvalWeights& w, const Board& b, int side, unsigned slider_attacks) {
  const int k = b.king[side];
  if (k == 0) return 0;
  const int enemy_sign = side == SENTE ? -1 : 1;
  int attack = 0;
  int defence = 0;
  int open = 0;
  int board_attackers = 0;
  unsigned zone_attacks = slider_attacks;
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
        if (fast) zone_attacks |= steps_onto_zone(p, dr, df);
      } else {
        defence += w.king_defend[std::abs(p)];
      }
    }
  }
  const int enemy = side ^ 1;
  if (fast) {
    // Enemy knights a third row away jump onto the row next to the king.
    const int far_row = enemy == SENTE ? 3 : -3;
    const int knight = enemy_sign * KE;
    for (int df = -2; df <= 2; ++df) {
      const int q = k + far_row * 11 + df;
      if (q >= 0 && q < BOARD_SIZE && b.sq[q] == knight)
        zone_attacks |= steps_onto_zone(knight, far_row, df);
    }
  }
  int escapes = 0;
  for (int j = 0; j < 8; ++j) {
    const int q = k + king_steps[j];
    const int p = b.sq[q];
    if (p == WALL) continue;
    const bool own_piece = p != 0 && (p * enemy_sign < 0);
    const bool hit = fast ? (zone_attacks >> j & 1) != 0 : attacked(b, q, enemy);
    if (hit) attack += w.king_square_attacked;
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
int king_proximity(const EvalWeights& w, const Board& b) {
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

// Squares a slider reaches along its lines (empty, or the first enemy piece),
// counted from its typical reach, sente's view.
inline constexpr int typical_reach[16] = {0, 0, 2, 0, 0, 0, 7, 8, 0, 0, 0, 0, 0, 0, 7, 8};

// near_lines[k][s]: bit j set when the line from s in direction king_steps[j],
// run to the board's edge, passes next to a king on k or onto it. When
// `fast`, lines far from the enemy king are walked without the zone's bookkeeping.
std::uint8_t near_lines[BOARD_SIZE][BOARD_SIZE];

bool fill_near_lines() {
  const auto on_board = [](int q) { return q / 11 >= 2 && q / 11 <= 10 && q % 11 >= 1 && q % 11 <= 9; };
  for (int k = 0; k < BOARD_SIZE; ++k)
    for (int s = 0; s < BOARD_SIZE; ++s) {
      if (!on_board(k) || !on_board(s)) continue;
      for (int j = 0; j < 8; ++j)
        for (int q = s + king_steps[j]; on_board(q); q += king_steps[j])
          if (std::abs(q / 11 - k / 11) <= 1 && std::abs(q % 11 - k % 11) <= 1) {
            near_lines[k][s] = static_cast<std::uint8_t>(near_lines[k][s] | 1 << j);
            break;
          }
    }
  return true;
}
// Filled at load time: it reads nothing but constant tables.
const bool near_lines_filled = fill_near_lines();

// Counts the squares reached along line j from s and, in `zone`, those next
// to the enemy king or on it; `attacks` gains the zone bits the line attacks
// (its blocker's square too, whoever stands there).
template <bool fast>
[[gnu::always_inline]] inline int reach(const Board& b, int s, int j, int sign, int enemy_king, int& zone, unsigned& attacks) {
  const int d = king_steps[j];
  int n = 0;
  int q = s + d;
  if (fast && (near_lines[enemy_king][s] >> j & 1) == 0) {
    for (; b.sq[q] == 0; q += d) ++n;
    return n + (b.sq[q] != WALL && b.sq[q] * sign < 0);
  }
  for (; b.sq[q] == 0; q += d) {
    ++n;
    const unsigned z = zone_bit(q, enemy_king);
    zone += z != 0;
    attacks |= z;
  }
  if (b.sq[q] != WALL) {
    const unsigned z = zone_bit(q, enemy_king);
    attacks |= z;
    if (b.sq[q] * sign < 0) {
      ++n;
      zone += z != 0;
    }
  }
  return n;
}

// `attacks` gains the zone bits of the enemy king that the side's sliders' lines reach.
template <bool fast>
[[gnu::always_inline]] inline int slider_mobility(const EvalWeights& w, const Board& b, int side, unsigned& attacks) {
  const int sign = side == SENTE ? 1 : -1;
  const int enemy_king = b.king[side ^ 1];
  int sum = 0;
  int zone = 0;
  for_each_square(b.occupied[side], [&](int s) {
    const int kind = b.sq[s] * sign;
    constexpr unsigned sliding = 1u << KY | 1u << KA | 1u << HI | 1u << UM | 1u << RY;
    if ((sliding >> kind & 1) == 0) return;
    // Lines by their index in king_steps: -12 -11 -10 -1 1 10 11 12.
    const auto line = [&](int j) { return reach<fast>(b, s, j, sign, enemy_king, zone, attacks); };
    int n;
    switch (kind) {
      case KY: n = line(sign > 0 ? 1 : 6); break;
      case KA: case UM: n = line(0) + line(2) + line(5) + line(7); break;
      case HI: case RY: n = line(1) + line(6) + line(3) + line(4); break;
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
    constexpr unsigned threatened = 1u << KI | 1u << KA | 1u << HI | 1u << UM | 1u << RY;
    if ((threatened >> kind & 1) == 0) return;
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

// The king tables with the distance tables of the default weights added in.
constexpr KingTables with_distances(const KingTables& t, const EvalWeights& w) {
  KingTables sum = t;
  for (int kind = 0; kind < 16; ++kind)
    for (int rank = 0; rank < 17; ++rank)
      for (int file = 0; file < 9; ++file) {
        const int d = std::max(rank > 8 ? rank - 8 : 8 - rank, file);
        sum.own[kind][rank][file] += w.near_own_king[kind][d];
        sum.enemy[kind][rank][file] += w.near_enemy_king[kind][d];
      }
  return sum;
}

// The default piece-king terms laid out per king square, sente's view:
// [king's colour][king's square bit, 81 when absent][piece code + 16][piece's
// square bit]. With both kings fixed, each piece then costs two loads.
constexpr int NO_KING_BIT = 81;
std::int16_t king_square_terms[2][82][32][81];

bool fill_king_square_terms() {
  constexpr KingTables t = with_distances(default_king_tables, default_weights);
  for (int colour = SENTE; colour <= GOTE; ++colour)
    for (int k = 0; k < 81; ++k)
      for (int code = -15; code <= 15; ++code) {
        const int kind = std::abs(code);
        if (kind == 0 || kind == OU) continue;
        const int side = code > 0 ? SENTE : GOTE;
        const auto& table = side == colour ? t.own : t.enemy;
        for (int s = 0; s < 81; ++s) {
          const int ahead = side == SENTE ? k / 9 - s / 9 : s / 9 - k / 9;
          const int value = table[kind][ahead + 8][std::abs(s % 9 - k % 9)];
          king_square_terms[colour][k][code + 16][s] = static_cast<std::int16_t>(side == SENTE ? value : -value);
        }
      }
  return true;
}
// Filled at load time: it reads nothing but constant tables.
const bool king_square_terms_filled = fill_king_square_terms();

[[gnu::always_inline]] inline int king_square_score(const Board& b) {
  const auto king_bit = [&](int side) { return b.king[side] != 0 ? rules_square[b.king[side]] - 1 : NO_KING_BIT; };
  // Both tables share one index: code * 81 + square bit.
  const std::int16_t* by_sente_king = &king_square_terms[SENTE][king_bit(SENTE)][0][0];
  const std::int16_t* by_gote_king = &king_square_terms[GOTE][king_bit(GOTE)][0][0];
  int sum = 0;
  for (int w = 0; w < 2; ++w)
    for (std::uint64_t bits = b.occupied[SENTE][w] | b.occupied[GOTE][w]; bits != 0; bits &= bits - 1) {
      const int i = 64 * w + std::countr_zero(bits);
      const int at = (b.sq[board_squares[i]] + 16) * 81 + i;
      sum += by_sente_king[at] + by_gote_king[at];
    }
  return sum;
}

// Everything but the piece-king terms, sente's view.
template <bool fast>
[[gnu::always_inline]] inline int other_terms(const EvalWeights& w, const Board& b, int material) {
  unsigned on_sente_zone = 0;
  unsigned on_gote_zone = 0;
  const int mobility = slider_mobility<fast>(w, b, SENTE, on_gote_zone) - slider_mobility<fast>(w, b, GOTE, on_sente_zone);
  return material_beyond_knee(w, material) + mobility - king_danger<fast>(w, b, SENTE, on_sente_zone) +
         king_danger<fast>(w, b, GOTE, on_gote_zone) + threats(w, b);
}

[[gnu::always_inline]] inline int from_side_to_move(const EvalWeights& w, const Board& b, int sente_view) {
  return (b.side == SENTE ? sente_view : -sente_view) + w.tempo;
}

}  // namespace

int evaluate(const Board& b) {
  const EvalWeights& w = default_weights;
  return from_side_to_move(w, b, other_terms<true>(w, b, b.material) + king_square_score(b));
}

int evaluate_with(const EvalWeights& w, const Board& b) {
  const int king_terms = king_proximity(w, b) + king_table_score(default_king_tables, b);
  return from_side_to_move(w, b, other_terms<false>(w, b, material_with(w, b)) + king_terms);
}

}  // namespace engine
