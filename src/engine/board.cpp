#include "engine/board.h"

#include <cstdlib>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <utility>

#include "engine/eval_weights.h"

namespace engine {

namespace {

// The eight neighbour offsets; OPPOSITE[j] is the index of -OFFSET[j].
constexpr int OFFSET[8] = {-11, -12, -10, -1, +1, +11, +10, +12};
constexpr int OPPOSITE[8] = {5, 7, 6, 4, 3, 0, 2, 1};
constexpr int TABLE = 64;  // tables indexed by piece code + 16
constexpr int pidx(int p) { return p + 16; }

constexpr int magnitude(int p) { return p < 0 ? -p : p; }

// Rank and file 1..9 of an internal square, 0 off the board.
constexpr auto rank_of = [] {
  std::array<int, BOARD_SIZE> t{};
  for (int s : board_squares) t[s] = s / 11 - 1;
  return t;
}();
constexpr auto file_of = [] {
  std::array<int, BOARD_SIZE> t{};
  for (int s : board_squares) t[s] = s % 11;
  return t;
}();
// Rules square - 1 of an on-board internal square: its bit in Board::occupied.
constexpr auto bit_of = [] {
  std::array<std::uint8_t, BOARD_SIZE> t{};
  for (int s : board_squares) t[s] = static_cast<std::uint8_t>(rules_square[s] - 1);
  return t;
}();

// Per piece code: bit j set when the piece reaches OFFSET[j] in one step
// (sliders included), and when it slides along OFFSET[j].
struct Reach {
  std::array<std::uint8_t, TABLE> near{};
  std::array<std::uint8_t, TABLE> slide{};
};

constexpr std::uint8_t bits(std::initializer_list<int> list) {
  std::uint8_t m = 0;
  for (int j : list) m = static_cast<std::uint8_t>(m | (1u << j));
  return m;
}

// Sente's masks by magnitude; gote's are their mirror (index j -> OPPOSITE[j]).
constexpr void set_reach(Reach& r, int magnitude, std::uint8_t near, std::uint8_t slide) {
  r.near[pidx(magnitude)] = near | slide;
  r.slide[pidx(magnitude)] = slide;
  std::uint8_t gnear = 0, gslide = 0;
  for (int j = 0; j < 8; ++j) {
    if ((near | slide) >> j & 1) gnear = static_cast<std::uint8_t>(gnear | (1u << OPPOSITE[j]));
    if (slide >> j & 1) gslide = static_cast<std::uint8_t>(gslide | (1u << OPPOSITE[j]));
  }
  r.near[pidx(-magnitude)] = gnear;
  r.slide[pidx(-magnitude)] = gslide;
}

constexpr Reach reach = [] {
  Reach r;
  set_reach(r, FU, bits({0}), 0);
  set_reach(r, KY, 0, bits({0}));
  set_reach(r, KE, 0, 0);
  set_reach(r, GI, bits({0, 1, 2, 6, 7}), 0);
  for (int m : {KI, TO, NY, NK, NG}) set_reach(r, m, bits({0, 1, 2, 3, 4, 5}), 0);
  set_reach(r, KA, 0, bits({1, 2, 6, 7}));
  set_reach(r, HI, 0, bits({0, 3, 4, 5}));
  set_reach(r, OU, 0xff, 0);
  set_reach(r, UM, bits({0, 3, 4, 5}), bits({1, 2, 6, 7}));
  set_reach(r, RY, bits({1, 2, 6, 7}), bits({0, 3, 4, 5}));
  return r;
}();
constexpr const auto& near_mask = reach.near;
constexpr const auto& slide_mask = reach.slide;

// own_piece[side][pidx(p)]: p is a piece of side; closed[side][pidx(p)]: a
// piece of side cannot move onto a square holding p (its own piece or the wall).
using SideTable = std::array<std::array<std::uint8_t, TABLE>, 2>;
constexpr SideTable own_piece = [] {
  SideTable t{};
  for (int p = -16; p < TABLE - 16; ++p) {
    t[SENTE][pidx(p)] = p > 0 && p < WALL;
    t[GOTE][pidx(p)] = p < 0;
  }
  return t;
}();
constexpr SideTable closed = [] {
  SideTable t{};
  for (int side = 0; side < 2; ++side)
    for (int p = -16; p < TABLE - 16; ++p) t[side][pidx(p)] = own_piece[side][pidx(p)] || p == WALL;
  return t;
}();

// Per attacking side and direction j: 1 for the piece codes of that side that
// attack a square from one step along OFFSET[j] (step_attacker), or from
// further along that line with nothing between (line_attacker).
using AttackerTable = std::array<std::array<std::array<std::uint8_t, TABLE>, 8>, 2>;
constexpr AttackerTable attacker_table(const std::array<std::uint8_t, TABLE>& mask) {
  AttackerTable t{};
  for (int by = 0; by < 2; ++by)
    for (int j = 0; j < 8; ++j)
      for (int p = -15; p <= 15; ++p)
        t[by][j][pidx(p)] = own_piece[by][pidx(p)] && (mask[pidx(p)] >> OPPOSITE[j] & 1);
  return t;
}
constexpr AttackerTable step_attacker = attacker_table(near_mask);
constexpr AttackerTable line_attacker = attacker_table(slide_mask);

constexpr int value_of(int piece) { return default_weights.piece[magnitude(piece) & 15]; }

// Exchange value by piece code: the material value, a king's far above all.
constexpr auto exchange_value = [] {
  std::array<int, TABLE> t{};
  for (int p = -15; p <= 15; ++p) t[pidx(p)] = magnitude(p) == OU ? 100000 : value_of(p);
  return t;
}();

// The keys come from a fixed-seed splitmix64 stream, drawn in this order:
// piece by code and square, hands by side, kind and count, then the side.
constexpr std::uint64_t next_random(std::uint64_t& state) {
  state += 0x9e3779b97f4a7c15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

struct ZobristKeys {
  std::uint64_t piece[TABLE][BOARD_SIZE]{};
  std::uint64_t hand[2][8][20]{};
  std::uint64_t side = 0;
};

constexpr ZobristKeys zobrist = [] {
  ZobristKeys z;
  std::uint64_t state = 0x5eed5eed1234ull;
  for (auto& row : z.piece)
    for (auto& key : row) key = next_random(state);
  for (auto& side : z.hand)
    for (auto& kind : side)
      for (auto& key : kind) key = next_random(state);
  z.side = next_random(state);
  return z;
}();
constexpr const auto& zobrist_piece = zobrist.piece;
constexpr const auto& zobrist_hand = zobrist.hand;
constexpr std::uint64_t zobrist_side = zobrist.side;

// Material + placement of a piece code on a square, sente's view, from the
// built-in weights (the tuner rewrites those in the source, not at run time).
constexpr auto psq = [] {
  std::array<std::array<int, BOARD_SIZE>, TABLE> t{};
  const EvalWeights& w = default_weights;
  for (int m = 1; m < 16; ++m) {
    if (m == 13) continue;
    for (int s : board_squares) {
      const int centre = magnitude(file_of[s] - 5);
      const int sente = w.piece[m] + w.rank_bonus[m][rank_of[s] - 1] + w.file_bonus[m][centre];
      const int gote = w.piece[m] + w.rank_bonus[m][9 - rank_of[s]] + w.file_bonus[m][centre];
      t[pidx(m)][s] = sente;
      t[pidx(-m)][s] = -gote;
    }
  }
  return t;
}();
constexpr const auto& hand_value = default_weights.hand;

inline bool own(int p, int side) { return own_piece[side][pidx(p)] != 0; }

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

inline void flip_occupied(Board& b, int side, int s) {
  const int i = bit_of[s];
  b.occupied[side][i >> 6] ^= std::uint64_t{1} << (i & 63);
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
      if (closed[side][pidx(q)]) continue;
      if (CapturesOnly && q == 0) continue;
      if (target && !target[t]) continue;
      add_board_move(list, p, s, t, side, every_choice);
    }
    return;
  }
  const std::uint8_t near = near_mask[pidx(p)];
  const std::uint8_t slide = slide_mask[pidx(p)];
  for (unsigned directions = near; directions != 0; directions &= directions - 1) {
    const int j = std::countr_zero(directions);
    const int d = OFFSET[j];
    int t = s + d;
    for (;;) {
      const int q = b.sq[t];
      if (closed[side][pidx(q)]) break;
      if ((!CapturesOnly || q != 0) && (!target || target[t]))
        add_board_move(list, p, s, t, side, every_choice);
      else if (CapturesOnly && q == 0 && m == FU && in_zone(t, side) && (!target || target[t]))
        add_board_move(list, p, s, t, side, false);  // a quiet pawn promotion
      if (q != 0 || !(slide >> j & 1)) break;
      t += d;
    }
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

// Squares of the pieces of `by` that attack s; returns how many (at most 2 kept).
int find_checkers(const Board& b, int s, int by, int* out) {
  int n = 0;
  const int sign = by == SENTE ? 1 : -1;
  for (int j = 0; j < 8; ++j) {
    const int d = OFFSET[j];
    int q = s + d;
    int p = b.sq[q];
    if (p == 0) {
      do {
        q += d;
        p = b.sq[q];
      } while (p == 0);
      if (p * sign > 0 && (slide_mask[pidx(p)] >> OPPOSITE[j] & 1) && n < 2) out[n++] = q;
    } else if (p * sign > 0 && (near_mask[pidx(p)] >> OPPOSITE[j] & 1) && n < 2) {
      out[n++] = q;
    }
  }
  const int knight = by == SENTE ? KE : -KE;
  const int back = by == SENTE ? 22 : -22;
  for (int q : {s + back - 1, s + back + 1})
    if (q >= 0 && q < BOARD_SIZE && b.sq[q] == knight && n < 2) out[n++] = q;
  return n;
}

}  // namespace

int piece_value(int piece) { return value_of(piece); }

void set_board(Board& b, const Position& position, int side) {
  for (auto& s : b.sq) s = WALL;
  for (int s = 1; s <= 81; ++s) b.sq[internal_square[s]] = position[s];
  b.king[0] = b.king[1] = 0;
  b.pawn_files[0] = b.pawn_files[1] = 0;
  std::memset(b.occupied, 0, sizeof b.occupied);
  for (int s : board_squares) {
    if (b.sq[s] != 0) flip_occupied(b, b.sq[s] > 0 ? SENTE : GOTE, s);
    if (b.sq[s] == OU) b.king[SENTE] = s;
    if (b.sq[s] == -OU) b.king[GOTE] = s;
    if (b.sq[s] == FU)
      b.pawn_files[SENTE] = static_cast<std::uint16_t>(b.pawn_files[SENTE] | (1u << file_of[s]));
    if (b.sq[s] == -FU)
      b.pawn_files[GOTE] = static_cast<std::uint16_t>(b.pawn_files[GOTE] | (1u << file_of[s]));
  }
  for (int k = 0; k < 8; ++k) {
    const int sh = k == 0 ? 0 : position[SENTE_HAND + k];
    const int gh = k == 0 ? 0 : position[GOTE_HAND + k];
    b.hand[SENTE][k] = static_cast<std::uint8_t>(sh < 0 ? 0 : sh > 18 ? 18 : sh);
    b.hand[GOTE][k] = static_cast<std::uint8_t>(gh < 0 ? 0 : gh > 18 ? 18 : gh);
  }
  b.side = side & 1;
  b.key = compute_key(b);
  b.material = compute_material(b);
}

void to_position(const Board& b, Position& position) {
  std::memset(position, 0, sizeof(Position));
  for (int s = 1; s <= 81; ++s) position[s] = b.sq[internal_square[s]];
  for (int k = 1; k < 8; ++k) {
    position[SENTE_HAND + k] = static_cast<std::int8_t>(b.hand[SENTE][k]);
    position[GOTE_HAND + k] = static_cast<std::int8_t>(b.hand[GOTE][k]);
  }
  position[SENTE_KING] = static_cast<std::int8_t>(rules_square[b.king[SENTE]]);
  position[GOTE_KING] = static_cast<std::int8_t>(rules_square[b.king[GOTE]]);
}

std::uint64_t compute_key(const Board& b) {
  std::uint64_t key = 0;
  for (int s : board_squares)
    if (b.sq[s] != 0) key ^= zobrist_piece[pidx(b.sq[s])][s];
  for (int side = 0; side < 2; ++side)
    for (int k = 1; k < 8; ++k) key ^= zobrist_hand[side][k][b.hand[side][k]];
  if (b.side == GOTE) key ^= zobrist_side;
  return key;
}

int compute_material(const Board& b) {
  int sum = 0;
  for (int s : board_squares)
    if (b.sq[s] != 0) sum += psq[pidx(b.sq[s])][s];
  for (int k = 1; k < 8; ++k) sum += (b.hand[SENTE][k] - b.hand[GOTE][k]) * hand_value[k];
  return sum;
}

bool board_ok(const Board& b) {
  int kings[2] = {0, 0};
  std::uint16_t files[2] = {0, 0};
  Board occupancy{};
  for (int s : board_squares)
    if (b.sq[s] != 0 && b.sq[s] != WALL) flip_occupied(occupancy, b.sq[s] > 0 ? SENTE : GOTE, s);
  if (std::memcmp(occupancy.occupied, b.occupied, sizeof b.occupied) != 0) return false;
  for (int i = 0; i < BOARD_SIZE; ++i) {
    const bool inside = rank_of[i] != 0;
    const int p = b.sq[i];
    if (!inside && p != WALL) return false;
    if (!inside) continue;
    if (p == WALL || p == 13 || p == -13 || p > 15 || p < -15) return false;
    if (p == OU) kings[SENTE] = i;
    if (p == -OU) kings[GOTE] = i;
    if (p == FU) files[SENTE] = static_cast<std::uint16_t>(files[SENTE] | (1u << file_of[i]));
    if (p == -FU) files[GOTE] = static_cast<std::uint16_t>(files[GOTE] | (1u << file_of[i]));
  }
  for (int side = 0; side < 2; ++side) {
    if (kings[side] != b.king[side] || files[side] != b.pawn_files[side]) return false;
    if (b.hand[side][0] != 0) return false;
    for (int k = 1; k < 8; ++k)
      if (b.hand[side][k] > 18) return false;
  }
  return (b.side == 0 || b.side == 1) && b.key == compute_key(b) && b.material == compute_material(b);
}

void make_move(Board& b, MoveWord m, Undo& u) {
  const int side = b.side;
  const int sign = side == SENTE ? 1 : -1;
  const int to = move_to(m);
  u.key = b.key;
  u.material = b.material;
  u.pawn_files[0] = b.pawn_files[0];
  u.pawn_files[1] = b.pawn_files[1];
  std::memcpy(u.occupied, b.occupied, sizeof u.occupied);
  std::uint64_t key = b.key ^ zobrist_side;
  if (move_is_drop(m)) {
    const int k = move_drop_kind(m);
    const int p = sign * k;
    u.captured = 0;
    const int count = b.hand[side][k];
    key ^= zobrist_hand[side][k][count] ^ zobrist_hand[side][k][count - 1];
    b.hand[side][k] = static_cast<std::uint8_t>(count - 1);
    b.sq[to] = static_cast<std::int8_t>(p);
    flip_occupied(b, side, to);
    key ^= zobrist_piece[pidx(p)][to];
    b.material += psq[pidx(p)][to] - sign * hand_value[k];
    if (k == FU) b.pawn_files[side] = static_cast<std::uint16_t>(b.pawn_files[side] | (1u << file_of[to]));
  } else {
    const int from = move_from(m);
    const int p = b.sq[from];
    const int cap = b.sq[to];
    u.captured = static_cast<std::int8_t>(cap);
    if (cap != 0) {
      flip_occupied(b, side ^ 1, to);
      key ^= zobrist_piece[pidx(cap)][to];
      b.material -= psq[pidx(cap)][to];
      const int k = std::abs(cap) & 7;
      if (k != 0) {
        const int count = b.hand[side][k];
        key ^= zobrist_hand[side][k][count] ^ zobrist_hand[side][k][count + 1];
        b.hand[side][k] = static_cast<std::uint8_t>(count + 1);
        b.material += sign * hand_value[k];
        if (cap == -sign * FU)
          b.pawn_files[side ^ 1] = static_cast<std::uint16_t>(b.pawn_files[side ^ 1] & ~(1u << file_of[to]));
      } else {
        b.king[side ^ 1] = 0;
      }
    }
    const int np = move_promotes(m) ? p + sign * PROMOTION_STEP : p;
    b.sq[from] = 0;
    b.sq[to] = static_cast<std::int8_t>(np);
    flip_occupied(b, side, from);
    flip_occupied(b, side, to);
    key ^= zobrist_piece[pidx(p)][from] ^ zobrist_piece[pidx(np)][to];
    b.material += psq[pidx(np)][to] - psq[pidx(p)][from];
    if (np != p && p == sign * FU)
      b.pawn_files[side] = static_cast<std::uint16_t>(b.pawn_files[side] & ~(1u << file_of[from]));
    if (p == sign * OU) b.king[side] = to;
  }
  b.key = key;
  b.side = side ^ 1;
}

void unmake_move(Board& b, MoveWord m, const Undo& u) {
  const int side = b.side ^ 1;
  const int sign = side == SENTE ? 1 : -1;
  const int to = move_to(m);
  b.side = side;
  b.key = u.key;
  b.material = u.material;
  b.pawn_files[0] = u.pawn_files[0];
  b.pawn_files[1] = u.pawn_files[1];
  std::memcpy(b.occupied, u.occupied, sizeof b.occupied);
  if (move_is_drop(m)) {
    b.sq[to] = 0;
    ++b.hand[side][move_drop_kind(m)];
    return;
  }
  const int from = move_from(m);
  const int np = b.sq[to];
  const int p = move_promotes(m) ? np - sign * PROMOTION_STEP : np;
  b.sq[from] = static_cast<std::int8_t>(p);
  b.sq[to] = u.captured;
  if (u.captured != 0) {
    const int k = std::abs(u.captured) & 7;
    if (k != 0)
      --b.hand[side][k];
    else
      b.king[side ^ 1] = to;
  }
  if (p == sign * OU) b.king[side] = from;
}

void make_null(Board& b, Undo& u) {
  u.key = b.key;
  u.material = b.material;
  u.pawn_files[0] = b.pawn_files[0];
  u.pawn_files[1] = b.pawn_files[1];
  u.captured = 0;
  b.key ^= zobrist_side;
  b.side ^= 1;
}

void unmake_null(Board& b, const Undo& u) {
  b.key = u.key;
  b.side ^= 1;
}

namespace {

// Whether a piece of side By attacks s from along OFFSET[J].
template <int By, int J>
[[gnu::always_inline]] inline bool attacks_along(const std::int8_t* sq, int s) {
  constexpr int d = OFFSET[J];
  int q = s + d;
  int p = sq[q];
  if (p != 0) return step_attacker[By][J][pidx(p)] != 0;
  do {
    q += d;
    p = sq[q];
  } while (p == 0);
  return line_attacker[By][J][pidx(p)] != 0;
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
    const int v = exchange_value[pidx(p)];
    if (cheapest == 0 || v < cheapest) cheapest = v;
  };
  for (int j = 0; j < 8; ++j) {
    const int d = OFFSET[j];
    int q = s + d;
    int p = b.sq[q];
    if (p != 0) {
      if (p * sign > 0 && (near_mask[pidx(p)] >> OPPOSITE[j] & 1)) consider(p);
      continue;
    }
    do {
      q += d;
      p = b.sq[q];
    } while (p == 0);
    if (p * sign > 0 && (slide_mask[pidx(p)] >> OPPOSITE[j] & 1)) consider(p);  // a wall's masks are empty
  }
  const int knight = by == SENTE ? KE : -KE;
  const int back = by == SENTE ? 22 : -22;
  if (b.sq[s + back - 1] == knight || b.sq[s + back + 1] == knight) consider(knight);
  return cheapest;
}

void generate(const Board& b, GenMode mode, bool every_promotion_choice, MoveList& list) {
  list.count = 0;
  const int side = b.side;
  if (mode == GenMode::captures)
    for_each_square(b.occupied[side], [&](int s) { piece_moves<true>(b, s, every_promotion_choice, nullptr, list); });
  else
    for_each_square(b.occupied[side], [&](int s) { piece_moves<false>(b, s, every_promotion_choice, nullptr, list); });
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
  const int dr = rank_of[c] - rank_of[k];
  const int df = file_of[c] - file_of[k];
  if ((dr == 0 || df == 0 || std::abs(dr) == std::abs(df)) && (std::abs(dr) > 1 || std::abs(df) > 1)) {
    const int step = (dr > 0 ? 11 : dr < 0 ? -11 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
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
  if (block_count > 0) drops(b, std::span<const std::uint8_t>(blocks, static_cast<std::size_t>(block_count)), list);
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
    const int dr = rank_of[to] - rank_of[from];
    const int df = file_of[to] - file_of[from];
    const int step = (dr > 0 ? 11 : dr < 0 ? -11 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
    int j = 0;
    while (OFFSET[j] != step) ++j;
    if (from + step == to) {
      if (!(near_mask[pidx(p)] >> j & 1)) return false;
    } else {
      if (!(slide_mask[pidx(p)] >> j & 1)) return false;
      for (int t = from + step; t != to; t += step)
        if (b.sq[t] != 0) return false;
    }
  }
  if (move_promotes(m)) return can_promote_kind(mag) && (in_zone(from, side) || in_zone(to, side));
  return !dead_at(mag, relative_rank(to, side));
}

namespace {

// OFFSET's index of each unit step, by step + 12.
constexpr auto STEP_INDEX = [] {
  std::array<std::int8_t, 25> index{};
  for (int j = 0; j < 8; ++j) index[static_cast<std::size_t>(OFFSET[j] + 12)] = static_cast<std::int8_t>(j);
  return index;
}();

// The unit step from a toward c, two squares on one line.
int step_toward(int a, int c) {
  const int dr = rank_of[c] - rank_of[a];
  const int df = file_of[c] - file_of[a];
  return (dr > 0 ? 11 : dr < 0 ? -11 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
}

int step_index(int step) { return STEP_INDEX[static_cast<std::size_t>(step + 12)]; }

}  // namespace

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
      if (near_mask[pidx(piece)] >> j & 1) return true;
    } else if (slide_mask[pidx(piece)] >> j & 1) {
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
  return line_attacker[side][step_index(step)][pidx(b.sq[t])] != 0;
}

namespace {

// Where a piece of side By attacking s from along OFFSET[J] stands, or 0.
template <int By, int J>
[[gnu::always_inline]] inline int attacker_along(const std::int8_t* sq, int s) {
  constexpr int d = OFFSET[J];
  int q = s + d;
  int p = sq[q];
  if (p != 0) return step_attacker[By][J][pidx(p)] ? q : 0;
  do {
    q += d;
    p = sq[q];
  } while (p == 0);
  return line_attacker[By][J][pidx(p)] ? q : 0;
}

// The least valuable piece of By attacking s on the scratch board, or 0; the
// first found (knights, then the directions in order) among equals.
template <int By, int... J>
int least_attacker(const std::int8_t* sq, int s, int& value, std::integer_sequence<int, J...>) {
  int best = 0;
  value = 1 << 20;
  auto consider = [&](int q) {
    if (q != 0 && exchange_value[pidx(sq[q])] < value) {
      value = exchange_value[pidx(sq[q])];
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
  int on_square = exchange_value[pidx(sq[from])];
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
