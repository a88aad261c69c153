// Every evaluation weight in one table, so a tuning script can rewrite this
// file wholesale. Indexes by piece magnitude use the rules' codes (1 FU .. 15 RY).
// Ranks are relative: 1 is the opponent's back rank, 9 the side's own.
#pragma once

namespace engine {

struct EvalWeights {
  int piece[16];         // on the board
  int hand[8];           // in hand, by kind
  int rank_bonus[16][9];  // by relative rank 1..9
  int file_bonus[16][5];  // by distance from the centre file
  int king_attack[16];   // an enemy piece within two squares of the king
  int king_attack_near;  // extra percentage when it stands next to the king
  int hand_attack[8];    // an enemy piece in hand, by kind (first copy)
  int king_defend[16];   // an own piece within two squares of the king
  int king_danger_divisor;
  int king_danger_cap;
  int king_open_square;  // per empty square next to the king (room to be attacked into)
  int king_square_attacked;  // per square next to the king that the enemy attacks
  int king_no_escape;        // no free, unattacked square next to the king
  int near_enemy_king[16][9];  // by distance (king steps) to the enemy king
  int near_own_king[16][9];    // by distance to the own king
  int mobility[16];  // per square a slider reaches beyond its typical count (lance forward only)
  int slider_king_zone;  // per square next to the enemy king that a slider reaches
  int threat_worst;   // percent of the side to move's largest loss to an attack counted against it
  int threat_second;  // ... of its second largest
  // Material beyond the knee counts at the slope (percent); a knee of 0 counts it all.
  // Far ahead, what decides the game is the kings, not another piece.
  int material_knee;
  int material_slope;
  int tempo;
};

inline constexpr EvalWeights default_weights = {
    // piece
    {0, 92, 240, 270, 380, 450, 600, 692, 0, 528, 500, 508, 500, 0, 850, 990},
    // hand
    {0, 102, 262, 302, 422, 496, 658, 780},
    // rank_bonus
    {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 20, 18, 18, 6, 4, 0, 0, 0},          // FU
        {0, 10, 8, 6, 4, 2, 0, 0, 0},            // KY
        {0, 0, 15, 12, 6, 0, -5, -15, -25},      // KE
        {0, 15, 15, 10, 5, 0, 0, 2, -10},        // GI
        {0, 10, 10, 5, 0, 0, 0, 2, -5},          // KI
        {0, 10, 10, 5, 0, 0, 0, 0, 0},           // KA
        {2, 30, 25, 10, 0, 2, 0, 0, 0},          // HI
        {-200, -150, -110, -80, -50, -25, -5, 5, 10},  // OU
        {0, 20, 20, 15, 10, 5, 0, -10, -20},     // TO
        {0, 20, 20, 15, 10, 5, 0, -10, -20},     // NY
        {0, 20, 20, 15, 10, 5, 0, -10, -20},     // NK
        {0, 20, 20, 15, 10, 5, 0, -10, -20},     // NG
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 10, 10, 10, 5, 5, 5, 5, 0},          // UM
        {0, 30, 25, 15, 10, 10, 5, 5, 0},        // RY
    },
    // file_bonus
    {
        {0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0},
        {0, 0, 0, 0, -2},
        {5, 3, 0, -3, -12},
        {8, 8, 5, 0, -5},
        {3, 7, 5, 0, -5},
        {10, 5, 5, 0, -5},
        {5, 5, 0, 2, 0},
        {-15, -5, 10, 20, 15},
        {5, 5, 5, 0, 0},
        {5, 5, 5, 0, 0},
        {5, 5, 5, 0, 0},
        {5, 5, 5, 0, 0},
        {0, 0, 0, 0, 0},
        {15, 10, 5, 0, -5},
        {10, 10, 5, 5, 5},
    },
    // king_attack
    {0, 2, 3, 4, 6, 6, 6, 8, 2, 6, 6, 6, 6, 0, 11, 14},
    // king_attack_near
    60,
    // hand_attack
    {0, 2, 4, 5, 7, 8, 8, 12},
    // king_defend
    {0, 1, 1, 2, 5, 6, 3, 2, 0, 4, 4, 4, 4, 0, 6, 4},
    // king_danger_divisor, king_danger_cap
    3, 2500,
    // king_open_square
    2,
    // king_square_attacked, king_no_escape
    4, 6,
    // near_enemy_king
    {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 25, 15, 5, 0, 0, 0, 0, 0},       // FU
        {0, 10, 10, 5, 0, 0, 0, 0, 0},       // KY
        {0, 15, 30, 20, 5, 0, 0, 0, 0},      // KE
        {0, 55, 40, 15, 5, 0, 0, 0, 0},      // GI
        {0, 60, 40, 20, 5, 0, 0, 0, 0},      // KI
        {0, 25, 20, 10, 5, 0, 0, 0, 0},      // KA
        {0, 30, 25, 15, 5, 0, 0, 0, 0},      // HI
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 60, 45, 25, 10, 0, 0, 0, 0},     // TO
        {0, 60, 45, 25, 10, 0, 0, 0, 0},     // NY
        {0, 60, 45, 25, 10, 0, 0, 0, 0},     // NK
        {0, 60, 45, 25, 10, 0, 0, 0, 0},     // NG
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 70, 55, 35, 15, 5, 0, 0, 0},     // UM
        {0, 90, 70, 40, 20, 5, 0, 0, 0},     // RY
    },
    // near_own_king
    {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 10, 5, 0, 0, 0, 0, 0, 0},        // FU
        {0, 0, 0, 0, 0, 0, 0, 0, 0},         // KY
        {0, 5, 5, 0, 0, 0, 0, 0, 0},         // KE
        {0, 45, 35, 15, 0, -5, -10, -10, -10},  // GI
        {0, 55, 40, 15, 0, -10, -20, -25, -25},  // KI
        {0, 10, 10, 5, 0, 0, 0, 0, 0},       // KA
        {0, 0, 0, 0, 0, 0, 0, 0, 0},         // HI
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 20, 10, 0, 0, 0, 0, 0, 0},       // TO
        {0, 20, 10, 0, 0, 0, 0, 0, 0},       // NY
        {0, 20, 10, 0, 0, 0, 0, 0, 0},       // NK
        {0, 25, 15, 0, 0, 0, 0, 0, 0},       // NG
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 50, 40, 25, 10, 0, 0, 0, 0},     // UM
        {0, 20, 15, 5, 0, 0, 0, 0, 0},       // RY
    },
    // mobility
    {0, 0, 6, 0, 0, 0, 10, 12, 0, 0, 0, 0, 0, 0, 10, 10},
    // slider_king_zone
    12,
    // threat_worst, threat_second
    18, 50,
    // material_knee, material_slope
    600, 50,
    // tempo
    28,
};

}  // namespace engine
