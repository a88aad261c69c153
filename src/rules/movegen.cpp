#include "rules/movegen.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Generator state of each side: the square being worked on and the number of
// entries written so far (the index of the next one). Reset by every call.
int sente_gen_square = 0;
int sente_gen_count = 0;
int gote_gen_square = 0;
int gote_gen_count = 0;

template <int Side>
inline int& gen_square() {
  if constexpr (Side == SENTE) return sente_gen_square;
  else return gote_gen_square;
}

template <int Side>
inline int& gen_count() {
  if constexpr (Side == SENTE) return sente_gen_count;
  else return gote_gen_count;
}

// The caller's three arrays. Restrict lets the count stay in a register
// while entries are stored.
struct MoveArrays {
  int* __restrict from;
  int* __restrict to;
  int* __restrict promote;
};

// A direction: its offset and the bit of dir_flags that says the neighbour exists.
struct Dir {
  int offset;
  int bit;
};
constexpr Dir M10{-10, 0}, M1{-1, 1}, P8{+8, 2}, P9{+9, 3}, P10{+10, 4}, P1{+1, 5}, M8{-8, 6}, M9{-9, 7};

inline bool has_neighbour(int square, Dir dir) { return (dir_flags[square] >> dir.bit) & 1; }

template <int Side>
constexpr int SIGN = Side == SENTE ? 1 : -1;
template <int Side>
constexpr Dir FORWARD = Side == SENTE ? M9 : P9;

template <int Side>
constexpr bool in_zone(int square) {
  return Side == SENTE ? square <= 27 : square >= 55;
}
template <int Side>
constexpr bool on_last_rank(int square) {
  return Side == SENTE ? square <= 9 : square >= 73;
}
template <int Side>
constexpr bool on_last_two_ranks(int square) {
  return Side == SENTE ? square <= 18 : square >= 64;
}

// Writes one entry while there is room; the count never passes MAX_MOVES.
template <int Side>
inline void append(const MoveArrays& out, int from, int to, int promote) {
  int& count = gen_count<Side>();
  if (count < MAX_MOVES) {
    out.from[count] = from;
    out.to[count] = to;
    out.promote[count] = promote;
    ++count;
  }
}

enum class Rule { never, zone, pawn, knight };

// Writes the entries of one usable target under the piece's promotion rule.
template <int Side, Rule R>
inline void emit(const MoveArrays& out, int s, int d) {
  if constexpr (R == Rule::never) {
    append<Side>(out, s, d, 0);
  } else if constexpr (R == Rule::zone) {
    if (in_zone<Side>(s) || in_zone<Side>(d)) append<Side>(out, s, d, 1);
    append<Side>(out, s, d, 0);
  } else if constexpr (R == Rule::pawn) {
    if (in_zone<Side>(d)) append<Side>(out, s, d, 1);
    if (!on_last_rank<Side>(d)) append<Side>(out, s, d, 0);
  } else {
    const bool forced = on_last_two_ranks<Side>(d);
    if (!forced) append<Side>(out, s, d, 0);
    if (in_zone<Side>(d)) append<Side>(out, s, d, 1);
  }
}

template <int Side>
inline bool usable(const Position& position, int d) {
  return position[d] * SIGN<Side> <= 0;
}

template <int Side, Rule R>
inline void step(const Position& position, const MoveArrays& out, int s, Dir dir) {
  if (!has_neighbour(s, dir)) return;
  const int d = s + dir.offset;
  if (usable<Side>(position, d)) emit<Side, R>(out, s, d);
}

// Near to far; includes a capture and stops after it.
template <int Side, Rule R>
inline void ray(const Position& position, const MoveArrays& out, int s, Dir dir) {
  int d = s;
  while (has_neighbour(d, dir)) {
    d += dir.offset;
    const int piece = position[d] * SIGN<Side>;
    if (piece > 0) return;
    emit<Side, R>(out, s, d);
    if (piece < 0) return;
  }
}

// Walks the ray to its last usable square, then writes far to near.
template <int Side>
inline void rook_side_ray(const Position& position, const MoveArrays& out, int s, Dir dir) {
  int far = s;
  while (has_neighbour(far, dir)) {
    const int next = far + dir.offset;
    const int piece = position[next] * SIGN<Side>;
    if (piece > 0) break;
    far = next;
    if (piece < 0) break;
  }
  for (int d = far; d != s; d -= dir.offset) emit<Side, Rule::zone>(out, s, d);
}

template <int Side, Rule R, int N>
inline void steps(const Position& position, const MoveArrays& out, int s, const Dir (&dirs)[N]) {
  for (const Dir dir : dirs) step<Side, R>(position, out, s, dir);
}

template <int Side, Rule R, int N>
inline void rays(const Position& position, const MoveArrays& out, int s, const Dir (&dirs)[N]) {
  for (const Dir dir : dirs) ray<Side, R>(position, out, s, dir);
}

// Offsets in the order each piece tries them.
constexpr Dir sente_silver[] = {M10, M9, M8, P8, P10};
constexpr Dir gote_silver[] = {P8, P9, P10, M10, M8};
constexpr Dir sente_gold[] = {M10, M9, M8, M1, P1, P9};
constexpr Dir gote_gold[] = {P8, P9, P10, M1, P1, M9};
constexpr Dir bishop_rays[] = {M10, M8, P8, P10};
constexpr Dir sente_king[] = {M9, M10, M8, M1, P1, P9, P8, P10};
constexpr Dir gote_king[] = {P9, P10, P8, M1, P1, M9, M10, M8};
constexpr Dir horse_steps[] = {M1, M9, P9, P1};
constexpr Dir sente_dragon_rays[] = {M9, P9, P1, M1};
constexpr Dir gote_dragon_rays[] = {P1, M1, M9, P9};
constexpr Dir dragon_steps[] = {M10, P8, M8, P10};

template <int Side>
void gen_pawn(const Position& position, const MoveArrays& out) {
  const int s = gen_square<Side>();
  // A pawn on its last rank cannot come from legal play; it has no step.
  if (!has_neighbour(s, FORWARD<Side>)) return;
  const int d = s + FORWARD<Side>.offset;
  if (usable<Side>(position, d)) emit<Side, Rule::pawn>(out, s, d);
}

template <int Side>
void gen_lance(const Position& position, const MoveArrays& out) {
  ray<Side, Rule::pawn>(position, out, gen_square<Side>(), FORWARD<Side>);
}

template <int Side>
void gen_knight(const Position& position, const MoveArrays& out) {
  const int s = gen_square<Side>();
  const int column = column_of[s];
  const int toward_file1 = Side == SENTE ? -19 : +17;
  const int toward_file9 = Side == SENTE ? -17 : +19;
  // The bound test keeps a knight on its last two ranks (never reached by
  // legal play) from jumping off the board.
  int d = s + toward_file1;
  if (column != 0 && static_cast<unsigned>(d - 1) < 81u && usable<Side>(position, d))
    emit<Side, Rule::knight>(out, s, d);
  d = s + toward_file9;
  if (column != 8 && static_cast<unsigned>(d - 1) < 81u && usable<Side>(position, d))
    emit<Side, Rule::knight>(out, s, d);
}

template <int Side>
void gen_silver(const Position& position, const MoveArrays& out) {
  if constexpr (Side == SENTE) steps<Side, Rule::zone>(position, out, gen_square<Side>(), sente_silver);
  else steps<Side, Rule::zone>(position, out, gen_square<Side>(), gote_silver);
}

template <int Side>
void gen_gold(const Position& position, const MoveArrays& out) {
  if constexpr (Side == SENTE) steps<Side, Rule::never>(position, out, gen_square<Side>(), sente_gold);
  else steps<Side, Rule::never>(position, out, gen_square<Side>(), gote_gold);
}

template <int Side>
void gen_bishop(const Position& position, const MoveArrays& out) {
  rays<Side, Rule::zone>(position, out, gen_square<Side>(), bishop_rays);
}

template <int Side>
void gen_rook(const Position& position, const MoveArrays& out) {
  const int s = gen_square<Side>();
  ray<Side, Rule::zone>(position, out, s, FORWARD<Side>);
  ray<Side, Rule::zone>(position, out, s, Side == SENTE ? P9 : M9);
  rook_side_ray<Side>(position, out, s, P1);
  rook_side_ray<Side>(position, out, s, M1);
}

template <int Side>
void gen_king(const Position& position, const MoveArrays& out) {
  if constexpr (Side == SENTE) steps<Side, Rule::never>(position, out, gen_square<Side>(), sente_king);
  else steps<Side, Rule::never>(position, out, gen_square<Side>(), gote_king);
}

template <int Side>
void gen_horse(const Position& position, const MoveArrays& out) {
  const int s = gen_square<Side>();
  rays<Side, Rule::never>(position, out, s, bishop_rays);
  steps<Side, Rule::never>(position, out, s, horse_steps);
}

template <int Side>
void gen_dragon(const Position& position, const MoveArrays& out) {
  const int s = gen_square<Side>();
  if constexpr (Side == SENTE) rays<Side, Rule::never>(position, out, s, sente_dragon_rays);
  else rays<Side, Rule::never>(position, out, s, gote_dragon_rays);
  steps<Side, Rule::never>(position, out, s, dragon_steps);
}

template <int Side>
void gen_piece(const Position& position, const MoveArrays& out, int magnitude) {
  switch (magnitude) {
    case FU: gen_pawn<Side>(position, out); break;
    case KY: gen_lance<Side>(position, out); break;
    case KE: gen_knight<Side>(position, out); break;
    case GI: gen_silver<Side>(position, out); break;
    case KI: case TO: case NY: case NK: case NG: gen_gold<Side>(position, out); break;
    case KA: gen_bishop<Side>(position, out); break;
    case HI: gen_rook<Side>(position, out); break;
    case OU: gen_king<Side>(position, out); break;
    case UM: gen_horse<Side>(position, out); break;
    case RY: gen_dragon<Side>(position, out); break;
    default: break;  // 13 and anything else never occur and yield nothing
  }
}

// The empty squares in ascending order, and below[r]: how many of them lie
// on ranks 1..r, so that a run of ranks is a slice of the list.
struct EmptySquares {
  int square[81];
  int below[10];
};

inline void collect_empty(const Position& position, EmptySquares& empty) {
  int n = 0;
  empty.below[0] = 0;
  for (int rank = 1; rank <= 9; ++rank) {
    for (int s = 9 * rank - 8; s <= 9 * rank; ++s) {
      empty.square[n] = s;
      n += position[s] == 0;
    }
    empty.below[rank] = n;
  }
}

// Drops of `kind` on the empty squares of ranks first_rank..last_rank,
// ascending for sente and descending for gote, as far as there is room.
template <int Side>
inline void drop_ranks(const EmptySquares& empty, const MoveArrays& out, int kind, int first_rank, int last_rank) {
  const int begin = empty.below[first_rank - 1];
  const int end = empty.below[last_rank];
  int& count = gen_count<Side>();
  const int room = MAX_MOVES - count;
  const int n = end - begin < room ? end - begin : room;
  for (int k = 0; k < n; ++k) {
    out.from[count + k] = DROP_BASE + kind;
    out.to[count + k] = Side == SENTE ? empty.square[begin + k] : empty.square[end - 1 - k];
    out.promote[count + k] = 0;
  }
  if (n > 0) {
    count += n;
    gen_square<Side>() = out.to[count - 1];
  }
}

// Pawn drops file by file (1 to 9), each file's squares ascending for both
// sides; a file that holds an unpromoted pawn of the mover gets none.
template <int Side>
void pawn_pass(const Position& position, const MoveArrays& out) {
  const int own_pawn = SIGN<Side> * FU;
  for (int file = 1; file <= 9; ++file) {
    const int first = Side == SENTE ? file + 9 : file;
    const int last = first + 63;
    bool has_pawn = false;
    for (int s = first; s <= last; s += 9) has_pawn |= position[s] == own_pawn;
    if (has_pawn) continue;
    int& square = gen_square<Side>();
    for (square = first; square <= last; square += 9)
      if (position[square] == 0) append<Side>(out, DROP_BASE + FU, square, 0);
  }
}

// The sign bit of byte i is set when square 1 + 8 * word + i holds a piece
// of the mover. Word 10 would also cover the hand bytes; only square 81 is kept.
template <int Side>
inline std::uint64_t own_pieces(const Position& position, int word) {
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t high = 0x8080808080808080u, low = 0x7f7f7f7f7f7f7f7fu;
  std::uint64_t bytes;
  std::memcpy(&bytes, &position[1 + 8 * word], sizeof bytes);
  std::uint64_t mask;
  if constexpr (Side == SENTE) mask = ((((bytes & low) + low) | bytes) & high) & ~bytes;  // positive
  else mask = bytes & high;  // negative
  return word == 10 ? mask & 0x80u : mask;
}

template <int Side>
int generate(const Position& position, int* from, int* to, int* promote) {
  const MoveArrays out{from, to, promote};
  gen_count<Side>() = 0;
  const std::int8_t* hand = &position[Side == SENTE ? SENTE_HAND : GOTE_HAND];
  const bool has_pieces = (hand[KY] | hand[KE] | hand[GI] | hand[KI] | hand[KA] | hand[HI]) != 0;
  EmptySquares empty;
  if (has_pieces) collect_empty(position, empty);

  // Rook drops into the opponent's camp come before everything else.
  if (hand[HI] != 0) {
    if constexpr (Side == SENTE) drop_ranks<Side>(empty, out, HI, 1, 3);
    else drop_ranks<Side>(empty, out, HI, 7, 9);
  }

  // The board scan looks at eight squares at a time and visits only the
  // mover's pieces: sente from square 1 up, gote from 81 down.
  int& square = gen_square<Side>();
  if constexpr (Side == SENTE) {
    for (int word = 0; word < 11; ++word) {
      for (std::uint64_t mask = own_pieces<Side>(position, word); mask != 0; mask &= mask - 1) {
        square = 1 + 8 * word + (std::countr_zero(mask) >> 3);
        gen_piece<Side>(position, out, position[square]);
      }
    }
  } else {
    for (int word = 10; word >= 0; --word) {
      for (std::uint64_t mask = own_pieces<Side>(position, word); mask != 0;) {
        const int bit = 63 - std::countl_zero(mask);
        mask ^= std::uint64_t{1} << bit;
        square = 1 + 8 * word + (bit >> 3);
        gen_piece<Side>(position, out, -position[square]);
      }
    }
  }

  if (hand[FU] != 0) pawn_pass<Side>(position, out);

  if (has_pieces) {
    // The ranks each kind may be dropped on, counted from the mover's last
    // rank (pawns are handled above; the camp took the first rook drops).
    constexpr int first_rank[8] = {0, 0, 2, 3, 1, 1, 1, 4};
    for (int kind = KY; kind <= HI; ++kind) {
      if (hand[kind] == 0) continue;
      if constexpr (Side == SENTE) drop_ranks<Side>(empty, out, kind, first_rank[kind], 9);
      else drop_ranks<Side>(empty, out, kind, 1, 10 - first_rank[kind]);
    }
  }
  return gen_count<Side>();
}

}  // namespace

int gen_sente_moves(const Position& position, int* from, int* to, int* promote) {
  return generate<SENTE>(position, from, to, promote);
}

int gen_gote_moves(const Position& position, int* from, int* to, int* promote) {
  return generate<GOTE>(position, from, to, promote);
}
