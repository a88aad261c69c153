// Directions on the padded board and what each piece code reaches along them,
// shared by the move generator and the attack tests.
//
// Direction j moves by DIRECTION[j]; 0 is sente's forward (one rank toward
// rank 1), 5 gote's. Bit j of a reach mask stands for direction j.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "engine/board.h"

namespace engine {

inline constexpr int DIRECTION[8] = {-11, -12, -10, -1, +1, +11, +10, +12};
// OPPOSITE[j]: the index of -DIRECTION[j].
inline constexpr int OPPOSITE[8] = {5, 7, 6, 4, 3, 0, 2, 1};

// The first square after s along unit step d that is not empty: a piece's, or
// the wall's once the line leaves the board (the padding ends every walk that
// starts on the board). Every slide, attack and line test walks with this.
[[gnu::always_inline]] constexpr int first_occupied(const std::int8_t* sq, int s, int d) {
  int q = s + d;
  while (sq[q] == 0) q += d;
  return q;
}

using CodeTable = std::array<std::uint8_t, CODE_TABLE>;

// Per piece code: bit j set when the piece reaches DIRECTION[j] in one step
// (sliders included), and when it slides along DIRECTION[j]. Empty for the
// wall and the empty square.
struct Reach {
  CodeTable near{};
  CodeTable slide{};
};

inline constexpr Reach reach = [] {
  Reach r;
  // Sente's masks by magnitude; gote's are their mirror (bit j -> OPPOSITE[j]).
  const auto set = [&r](int magnitude, std::initializer_list<int> near, std::initializer_list<int> slide) {
    unsigned n = 0, sl = 0;
    for (int j : near) n |= 1u << j;
    for (int j : slide) sl |= 1u << j;
    n |= sl;
    unsigned gn = 0, gsl = 0;
    for (int j = 0; j < 8; ++j) {
      if (n >> j & 1) gn |= 1u << OPPOSITE[j];
      if (sl >> j & 1) gsl |= 1u << OPPOSITE[j];
    }
    r.near[code_index(magnitude)] = static_cast<std::uint8_t>(n);
    r.slide[code_index(magnitude)] = static_cast<std::uint8_t>(sl);
    r.near[code_index(-magnitude)] = static_cast<std::uint8_t>(gn);
    r.slide[code_index(-magnitude)] = static_cast<std::uint8_t>(gsl);
  };
  set(FU, {0}, {});
  set(KY, {}, {0});
  set(KE, {}, {});
  set(GI, {0, 1, 2, 6, 7}, {});
  for (int m : {KI, TO, NY, NK, NG}) set(m, {0, 1, 2, 3, 4, 5}, {});
  set(KA, {}, {1, 2, 6, 7});
  set(HI, {}, {0, 3, 4, 5});
  set(OU, {0, 1, 2, 3, 4, 5, 6, 7}, {});
  set(UM, {0, 3, 4, 5}, {1, 2, 6, 7});
  set(RY, {1, 2, 6, 7}, {0, 3, 4, 5});
  return r;
}();

// own_piece[side][code_index(p)]: p is a piece of side (never the wall).
inline constexpr std::array<CodeTable, 2> own_piece = [] {
  std::array<CodeTable, 2> t{};
  for (int p = -16; p < CODE_TABLE - 16; ++p) {
    t[SENTE][code_index(p)] = p > 0 && p < WALL;
    t[GOTE][code_index(p)] = p < 0;
  }
  return t;
}();

using SquarePairs = std::array<std::array<std::uint8_t, BOARD_SIZE>, BOARD_SIZE>;

// Two distinct on-board squares on one rank, file or diagonal (a piece moving
// off such a line from its king might uncover a slider).
inline constexpr SquarePairs aligned = [] {
  SquarePairs t{};
  for (int a : board_squares)
    for (int c : board_squares) {
      const int dr = a / 11 - c / 11, df = a % 11 - c % 11;
      t[a][c] = a != c && (dr == 0 || df == 0 || dr == df || dr == -df) ? 1 : 0;
    }
  return t;
}();

// Squares on one line or a knight's jump apart (either way up): a piece
// arriving on one might check a king on the other.
inline constexpr SquarePairs check_reach = [] {
  SquarePairs t{};
  for (int a : board_squares)
    for (int c : board_squares) {
      const int dr = a / 11 - c / 11, df = a % 11 - c % 11;
      t[a][c] = aligned[a][c] || ((dr == 2 || dr == -2) && (df == 1 || df == -1)) ? 1 : 0;
    }
  return t;
}();

// The unit step from a toward c, two aligned squares.
inline int step_toward(int a, int c) {
  const int dr = rank_of[c] - rank_of[a];
  const int df = file_of[c] - file_of[a];
  return (dr > 0 ? 11 : dr < 0 ? -11 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
}

// The index j of a unit step in DIRECTION.
inline int step_index(int step) {
  static constexpr auto index = [] {
    std::array<std::int8_t, 25> t{};
    for (int j = 0; j < 8; ++j) t[static_cast<std::size_t>(DIRECTION[j] + 12)] = static_cast<std::int8_t>(j);
    return t;
  }();
  return index[static_cast<std::size_t>(step + 12)];
}

}  // namespace engine
