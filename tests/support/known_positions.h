// The positions with published perft counts, which several tests start from:
// the start position, the "festival" position (gote to move, pieces in both
// hands), the most legal moves known (593) and a late middle game.
#pragma once

inline constexpr const char* start_sfen = "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1";
inline constexpr const char* festival_sfen =
    "l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1";
inline constexpr const char* max_moves_sfen = "R8/2K1S1SSk/4B4/9/9/9/9/9/1L1L1L3 b RBGSNLP3g3n17p 1";
inline constexpr const char* middle_game_sfen =
    "8l/1l+R2P3/p2pBG1pp/kps1p4/Nn1P2G2/P1P1P2PP/1PS6/1KSG3+r1/LN2+p3L w Sbgn3p 124";

inline constexpr const char* known_sfens[] = {start_sfen, festival_sfen, max_moves_sfen, middle_game_sfen};
