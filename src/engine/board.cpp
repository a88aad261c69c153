/*
 * Keeps the search board and the values derived from it in step as moves are made and taken back.
 * set_board fills everything from a rules position; make_move then changes each value by its
 * difference alone, while compute_key and compute_material reach the same numbers from scratch,
 * which board_ok compares. Moves are undone last first, each with its own Undo: the record
 * restores the derived values, and unmake_move works out squares, hands and kings from the move
 * word. Moves are not tested for legality here.
 */
#include "engine/board.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "engine/eval/eval_weights.h"

namespace engine {

namespace {

constexpr int magnitude(int p) { return p < 0 ? -p : p; }

// Rules square - 1 of an on-board internal square: its bit in Board::occupied.
constexpr auto bit_of = [] {
  // Square 119 is rules square 81, so bit 80: word 1, bit 16. Off-board entries stay 0, which is
  // also the bit of square 23, so only on-board squares may be looked up.
  std::array<std::uint8_t, BOARD_SIZE> t{};
  for (int s : board_squares) t[s] = static_cast<std::uint8_t>(rules_square[s] - 1);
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

// The last index of `hand` is the count itself, 0 to 19, so a capture made with 18 of a kind in
// hand still finds its key inside the table.
struct ZobristKeys {
  std::uint64_t piece[CODE_TABLE][BOARD_SIZE]{};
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
  std::array<std::array<int, BOARD_SIZE>, CODE_TABLE> t{};
  const EvalWeights& w = default_weights;
  for (int m = 1; m < 16; ++m) {
    // No piece has code 13, as board_ok also enforces, so its rows stay 0.
    if (m == 13) continue;
    for (int s : board_squares) {
      const int centre = magnitude(file_of[s] - 5);
      const int sente = w.piece[m] + w.rank_bonus[m][rank_of[s] - 1] + w.file_bonus[m][centre];
      // Ranks are mirrored: a gote piece on rank 7 reads index 2, as a sente piece on rank 3 does.
      // The file bonus goes by distance from file 5 (0 to 4) and needs no mirroring.
      const int gote = w.piece[m] + w.rank_bonus[m][9 - rank_of[s]] + w.file_bonus[m][centre];
      t[code_index(m)][s] = sente;
      t[code_index(-m)][s] = -gote;
    }
  }
  return t;
}();
constexpr const auto& hand_value = default_weights.hand;

// XOR both sets and clears, so the caller must know the bit's present state, and a fresh set must
// start from zeroed words.
inline void flip_occupied(Board& b, int side, int s) {
  const int i = bit_of[s];
  b.occupied[side][i >> 6] ^= std::uint64_t{1} << (i & 63);
}

}  // namespace

// Reads only squares and hands from the position: kings are found on the board, not taken from its
// king entries, and a side without one keeps 0.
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
    // Counts are held to 0..18: 20 becomes 18 and a negative count 0.
    b.hand[SENTE][k] = static_cast<std::uint8_t>(sh < 0 ? 0 : sh > 18 ? 18 : sh);
    b.hand[GOTE][k] = static_cast<std::uint8_t>(gh < 0 ? 0 : gh > 18 ? 18 : gh);
  }
  b.side = side & 1;
  // The key covers squares, hands and side, so it can be computed only once all three are set.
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
    if (b.sq[s] != 0) key ^= zobrist_piece[code_index(b.sq[s])][s];
  // A count of 0 has a key too, so an empty hand still contributes; make_move relies on this when
  // it swaps one count's key for the next.
  for (int side = 0; side < 2; ++side)
    for (int k = 1; k < 8; ++k) key ^= zobrist_hand[side][k][b.hand[side][k]];
  if (b.side == GOTE) key ^= zobrist_side;
  return key;
}

int compute_material(const Board& b) {
  int sum = 0;
  for (int s : board_squares)
    if (b.sq[s] != 0) sum += psq[code_index(b.sq[s])][s];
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

// A drop needs its kind in hand and an empty target; neither is tested, and a count of 0 would
// look up a key at index -1.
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
    key ^= zobrist_piece[code_index(p)][to];
    // For gote both terms change sign: the placed piece lowers the sum and the piece leaving the
    // hand raises it.
    b.material += psq[code_index(p)][to] - sign * hand_value[k];
    if (k == FU) b.pawn_files[side] = static_cast<std::uint16_t>(b.pawn_files[side] | (1u << file_of[to]));
  } else {
    const int from = move_from(m);
    const int p = b.sq[from];
    const int cap = b.sq[to];
    u.captured = static_cast<std::int8_t>(cap);
    if (cap != 0) {
      flip_occupied(b, side ^ 1, to);
      key ^= zobrist_piece[code_index(cap)][to];
      b.material -= psq[code_index(cap)][to];
      // A promoted code is its kind plus 8, so the mask gives the kind that goes to hand: 14
      // becomes 6. Only the king, 8, gives 0.
      const int k = std::abs(cap) & 7;
      if (k != 0) {
        const int count = b.hand[side][k];
        key ^= zobrist_hand[side][k][count] ^ zobrist_hand[side][k][count + 1];
        b.hand[side][k] = static_cast<std::uint8_t>(count + 1);
        b.material += sign * hand_value[k];
        // A promoted pawn gave up its file bit when it promoted, and the bit may now belong to
        // another pawn there, so only a plain pawn clears it.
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
    key ^= zobrist_piece[code_index(p)][from] ^ zobrist_piece[code_index(np)][to];
    b.material += psq[code_index(np)][to] - psq[code_index(p)][from];
    // A pawn that advances unpromoted stays on its file, so its bit changes only on promotion.
    if (np != p && p == sign * FU)
      b.pawn_files[side] = static_cast<std::uint16_t>(b.pawn_files[side] & ~(1u << file_of[from]));
    if (p == sign * OU) b.king[side] = to;
  }
  b.key = key;
  b.side = side ^ 1;
}

void unmake_move(Board& b, MoveWord m, const Undo& u) {
  // The turn has already passed to the opponent, so the mover is the other side.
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
  // A promoted sente pawn, 9, goes back to 1, and gote's -9 to -1.
  const int p = move_promotes(m) ? np - sign * PROMOTION_STEP : np;
  b.sq[from] = static_cast<std::int8_t>(p);
  b.sq[to] = u.captured;
  if (u.captured != 0) {
    // Hands are not in the record, so the count is taken back by the same mask that make_move used
    // to add it.
    const int k = std::abs(u.captured) & 7;
    if (k != 0)
      --b.hand[side][k];
    else
      b.king[side ^ 1] = to;
  }
  if (p == sign * OU) b.king[side] = from;
}

// No piece moves, so the occupancy is not saved. Such a record fits unmake_null only: unmake_move
// would copy its unset words onto the board.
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

}  // namespace engine
