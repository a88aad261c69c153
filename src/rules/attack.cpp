#include "rules/attack.h"

namespace {
constexpr std::int8_t S = REACH_SLIDE;
}  // namespace

// clang-format off
// Magnitude:                               0  FU KY KE GI KI KA HI OU TO NY NK NG 13 UM RY
const std::int8_t reach_forward[16]      = {0, 1, S, 0, 1, 1, 0, S, 1, 1, 1, 1, 1, 0, 1, S};
const std::int8_t reach_diag_forward[16] = {0, 0, 0, 0, 1, 1, S, 0, 1, 1, 1, 1, 1, 0, S, 1};
const std::int8_t reach_side_back[16]    = {0, 0, 0, 0, 0, 1, 0, S, 1, 1, 1, 1, 1, 0, 1, S};
const std::int8_t reach_diag_back[16]    = {0, 0, 0, 0, 1, 0, S, 0, 1, 0, 0, 0, 0, 0, S, 1};
// clang-format on

namespace {

// Bit numbers of dir_flags for each neighbour offset.
constexpr int BIT_M10 = 0, BIT_M1 = 1, BIT_P8 = 2, BIT_P9 = 3, BIT_P10 = 4, BIT_P1 = 5, BIT_M8 = 6, BIT_M9 = 7;

bool has_neighbour(int square, int bit) { return (dir_flags[square] >> bit) & 1; }

// Walks from `target` by `offset` to the first occupied square and returns it
// when it holds a piece of the attacking side (sign +1 sente, -1 gote) whose
// reach in this direction covers the distance; otherwise 0.
template <int Sign>
inline int ray(const Position& position, int target, int offset, int bit, const std::int8_t* reach) {
  if (!has_neighbour(target, bit)) return 0;
  int square = target + offset;
  int piece = position[square] * Sign;
  if (piece != 0) return (piece > 0 && reach[piece & 15] != 0) ? square : 0;
  while (has_neighbour(square, bit)) {
    square += offset;
    piece = position[square] * Sign;
    if (piece != 0) return (piece > 0 && reach[piece & 15] < 0) ? square : 0;
  }
  return 0;
}

bool off_board(int square) { return static_cast<unsigned>(square - 1) >= 81u; }

}  // namespace

int attacked_by_gote(const Position& position, int square) {
  if (off_board(square)) return 0;
  const int t = square;
  const int column = column_of[t];
  int found;
  if ((found = ray<-1>(position, t, -9, BIT_M9, reach_forward))) return found;
  if ((found = ray<-1>(position, t, -10, BIT_M10, reach_diag_forward))) return found;
  if (t >= 19 && column != 0 && position[t - 19] == -KE) return t - 19;
  if ((found = ray<-1>(position, t, -8, BIT_M8, reach_diag_forward))) return found;
  if (t >= 19 && column != 8 && position[t - 17] == -KE) return t - 17;
  if ((found = ray<-1>(position, t, -1, BIT_M1, reach_side_back))) return found;
  if ((found = ray<-1>(position, t, +1, BIT_P1, reach_side_back))) return found;
  if ((found = ray<-1>(position, t, +8, BIT_P8, reach_diag_back))) return found;
  if ((found = ray<-1>(position, t, +10, BIT_P10, reach_diag_back))) return found;
  return ray<-1>(position, t, +9, BIT_P9, reach_side_back);
}

int attacked_by_sente(const Position& position, int square) {
  if (off_board(square)) return 0;
  const int t = square;
  const int column = column_of[t];
  int found;
  if ((found = ray<+1>(position, t, +9, BIT_P9, reach_forward))) return found;
  if ((found = ray<+1>(position, t, +8, BIT_P8, reach_diag_forward))) return found;
  if (t <= 63 && column != 0 && position[t + 17] == KE) return t + 17;
  if ((found = ray<+1>(position, t, +10, BIT_P10, reach_diag_forward))) return found;
  if (t <= 63 && column != 8 && position[t + 19] == KE) return t + 19;
  if ((found = ray<+1>(position, t, -1, BIT_M1, reach_side_back))) return found;
  if ((found = ray<+1>(position, t, +1, BIT_P1, reach_side_back))) return found;
  if ((found = ray<+1>(position, t, -10, BIT_M10, reach_diag_back))) return found;
  if ((found = ray<+1>(position, t, -8, BIT_M8, reach_diag_back))) return found;
  return ray<+1>(position, t, -9, BIT_M9, reach_side_back);
}
