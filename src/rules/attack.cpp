#include "rules/attack.h"

#include <array>

namespace {
constexpr std::int8_t S = REACH_SLIDE;
}  // namespace

// clang-format off
// Magnitude:                                      0  FU KY KE GI KI KA HI OU TO NY NK NG 13 UM RY
extern constexpr std::int8_t reach_forward[16]      = {0, 1, S, 0, 1, 1, 0, S, 1, 1, 1, 1, 1, 0, 1, S};
extern constexpr std::int8_t reach_diag_forward[16] = {0, 0, 0, 0, 1, 1, S, 0, 1, 1, 1, 1, 1, 0, S, 1};
extern constexpr std::int8_t reach_side_back[16]    = {0, 0, 0, 0, 0, 1, 0, S, 1, 1, 1, 1, 1, 0, 1, S};
extern constexpr std::int8_t reach_diag_back[16]    = {0, 0, 0, 0, 1, 0, S, 0, 1, 0, 0, 0, 0, 0, S, 1};
// clang-format on

namespace {

// Bit numbers of dir_flags for each neighbour offset.
constexpr int BIT_M10 = 0, BIT_M1 = 1, BIT_P8 = 2, BIT_P9 = 3, BIT_P10 = 4, BIT_P1 = 5, BIT_M8 = 6, BIT_M9 = 7;

// ray_length[bit][s]: how many squares lie beyond s in that direction before
// the edge, walked once with dir_flags so that the rays need no edge test.
constexpr std::array<std::array<std::uint8_t, 82>, 8> make_ray_length() {
  std::array<std::array<std::uint8_t, 82>, 8> length{};
  for (int bit = 0; bit < 8; ++bit) {
    for (int s = 1; s <= 81; ++s) {
      int n = 0;
      for (int q = s; (dir_flags[q] >> bit) & 1; q += position_detail::neighbour_offsets[bit]) ++n;
      length[bit][s] = static_cast<std::uint8_t>(n);
    }
  }
  return length;
}
constexpr auto ray_length = make_ray_length();
static_assert(ray_length[BIT_M9][41] == 4 && ray_length[BIT_P1][1] == 8 && ray_length[BIT_M10][1] == 0);
static_assert(ray_length[BIT_P8][9] == 8 && ray_length[BIT_P10][9] == 0 && ray_length[BIT_M8][73] == 8);

// A reach table re-indexed by signed piece code + 16, holding the reach of
// the attacking side's pieces (sign +1 sente, -1 gote) and 0 for everything
// else, so a ray reads one entry per occupied square.
using CodeReach = std::array<std::int8_t, 32>;
constexpr CodeReach by_code(const std::int8_t (&reach)[16], int sign) {
  CodeReach table{};
  for (int m = 1; m < 16; ++m) table[16 + sign * m] = reach[m];
  return table;
}
constexpr CodeReach gote_forward = by_code(reach_forward, -1), sente_forward = by_code(reach_forward, +1);
constexpr CodeReach gote_diag_forward = by_code(reach_diag_forward, -1),
                    sente_diag_forward = by_code(reach_diag_forward, +1);
constexpr CodeReach gote_side_back = by_code(reach_side_back, -1), sente_side_back = by_code(reach_side_back, +1);
constexpr CodeReach gote_diag_back = by_code(reach_diag_back, -1), sente_diag_back = by_code(reach_diag_back, +1);

// Walks from `target` by `offset` to the first occupied square and returns it
// when its piece attacks along this direction at that distance; otherwise 0.
// The mask keeps a corrupt code inside the table.
inline int ray(const Position& position, int target, int offset, int bit, const CodeReach& reach) {
  const int n = ray_length[bit][target];
  if (n == 0) return 0;
  int square = target + offset;
  int code = position[square];
  if (code != 0) return reach[(code + 16) & 31] != 0 ? square : 0;
  for (int k = 1; k < n; ++k) {
    square += offset;
    code = position[square];
    if (code != 0) return reach[(code + 16) & 31] < 0 ? square : 0;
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
  if ((found = ray(position, t, -9, BIT_M9, gote_forward))) return found;
  if ((found = ray(position, t, -10, BIT_M10, gote_diag_forward))) return found;
  if (t >= 19 && column != 0 && position[t - 19] == -KE) return t - 19;
  if ((found = ray(position, t, -8, BIT_M8, gote_diag_forward))) return found;
  if (t >= 19 && column != 8 && position[t - 17] == -KE) return t - 17;
  if ((found = ray(position, t, -1, BIT_M1, gote_side_back))) return found;
  if ((found = ray(position, t, +1, BIT_P1, gote_side_back))) return found;
  if ((found = ray(position, t, +8, BIT_P8, gote_diag_back))) return found;
  if ((found = ray(position, t, +10, BIT_P10, gote_diag_back))) return found;
  return ray(position, t, +9, BIT_P9, gote_side_back);
}

int attacked_by_sente(const Position& position, int square) {
  if (off_board(square)) return 0;
  const int t = square;
  const int column = column_of[t];
  int found;
  if ((found = ray(position, t, +9, BIT_P9, sente_forward))) return found;
  if ((found = ray(position, t, +8, BIT_P8, sente_diag_forward))) return found;
  if (t <= 63 && column != 0 && position[t + 17] == KE) return t + 17;
  if ((found = ray(position, t, +10, BIT_P10, sente_diag_forward))) return found;
  if (t <= 63 && column != 8 && position[t + 19] == KE) return t + 19;
  if ((found = ray(position, t, -1, BIT_M1, sente_side_back))) return found;
  if ((found = ray(position, t, +1, BIT_P1, sente_side_back))) return found;
  if ((found = ray(position, t, -10, BIT_M10, sente_diag_back))) return found;
  if ((found = ray(position, t, -8, BIT_M8, sente_diag_back))) return found;
  return ray(position, t, -9, BIT_M9, sente_side_back);
}
