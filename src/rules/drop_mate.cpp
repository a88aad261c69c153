#include "rules/drop_mate.h"

#include "rules/attack.h"

namespace {

// Whether one step by `offset` from `square` stays on the board.
constexpr bool can_step(int square, int offset) {
  const int column = column_of[square];
  switch (offset) {
    case -9:
      return square >= 10;
    case +9:
      return square <= 72;
    case -8:
      return square >= 10 && column < 8;
    case -10:
      return square >= 10 && column > 0;
    case +10:
      return square <= 72 && column < 8;
    case +8:
      return square <= 72 && column > 0;
    case +1:
      return column < 8;
    case -1:
      return column > 0;
    default:
      return false;
  }
}

// Appends the first piece along the ray from `target` when it belongs to the
// listing side (Sign +1 sente, -1 gote) and reaches `target` from where it stands.
template <int Sign>
void add_ray_capturer(const Position& position, int target, int offset, const std::int8_t* reach, int* sources,
                      int& count) {
  int square = target;
  bool adjacent = true;
  while (can_step(square, offset)) {
    square += offset;
    const int piece = position[square] * Sign;
    if (piece != 0) {
      if (piece > 0 && (adjacent ? reach[piece & 15] != 0 : reach[piece & 15] < 0)) sources[count++] = square;
      return;
    }
    adjacent = false;
  }
}

bool on_board(int square) { return square >= 1 && square <= 81; }

}  // namespace

int gote_capturers(int square, const Position& position, int* sources) {
  if (!on_board(square)) return 0;
  const int t = square;
  const int column = column_of[t];
  int n = 0;
  add_ray_capturer<-1>(position, t, -9, reach_forward, sources, n);
  add_ray_capturer<-1>(position, t, -8, reach_diag_forward, sources, n);
  add_ray_capturer<-1>(position, t, -10, reach_diag_forward, sources, n);
  if (t >= 19 && column > 0 && position[t - 19] == -KE) sources[n++] = t - 19;
  if (t >= 19 && column < 8 && position[t - 17] == -KE) sources[n++] = t - 17;
  add_ray_capturer<-1>(position, t, +1, reach_side_back, sources, n);
  add_ray_capturer<-1>(position, t, -1, reach_side_back, sources, n);
  add_ray_capturer<-1>(position, t, +10, reach_diag_back, sources, n);
  add_ray_capturer<-1>(position, t, +8, reach_diag_back, sources, n);
  add_ray_capturer<-1>(position, t, +9, reach_side_back, sources, n);
  return n;
}

int sente_capturers(int square, const Position& position, int* sources) {
  if (!on_board(square)) return 0;
  const int t = square;
  const int column = column_of[t];
  int n = 0;
  add_ray_capturer<+1>(position, t, +9, reach_forward, sources, n);
  add_ray_capturer<+1>(position, t, +10, reach_diag_forward, sources, n);
  add_ray_capturer<+1>(position, t, +8, reach_diag_forward, sources, n);
  if (t <= 63 && column > 0 && position[t + 17] == KE) sources[n++] = t + 17;
  if (t <= 63 && column < 8 && position[t + 19] == KE) sources[n++] = t + 19;
  add_ray_capturer<+1>(position, t, +1, reach_side_back, sources, n);
  add_ray_capturer<+1>(position, t, -1, reach_side_back, sources, n);
  add_ray_capturer<+1>(position, t, -8, reach_diag_back, sources, n);
  add_ray_capturer<+1>(position, t, -10, reach_diag_back, sources, n);
  add_ray_capturer<+1>(position, t, -9, reach_side_back, sources, n);
  return n;
}

namespace {

// The mate test for one dropping side: Sign is +1 when sente drops, -1 when gote drops.
template <int Sign>
int drop_mates(Position& position, int square, int (*capturers)(int, const Position&, int*),
               int (*attacked_by_dropper)(const Position&, int)) {
  constexpr int forward = Sign > 0 ? -9 : +9;
  const int king = square + forward;
  // An occupied drop square could not be restored as it was, so it is no drop.
  if (!on_board(square) || !on_board(king) || position[square] != 0) return 0;
  if (position[king] != -Sign * OU) return 0;

  int sources[10];
  const int count = capturers(square, position, sources);
  for (int i = 0; i < count; ++i) {
    const int source = sources[i];
    const std::int8_t piece = position[source];
    position[source] = 0;
    int attacker;
    if (source == king) {
      // The empty king square lets a slider behind the king reach the pawn.
      attacker = attacked_by_dropper(position, square);
    } else {
      position[square] = static_cast<std::int8_t>(-Sign * FU);
      attacker = attacked_by_dropper(position, king);
      position[square] = 0;
    }
    position[source] = piece;
    if (attacker == 0) return 0;
  }

  // Escapes are judged with the king lifted, so no square hides behind its body.
  position[king] = 0;
  position[square] = static_cast<std::int8_t>(Sign * FU);
  const int column = column_of[king];
  int escapes[7];
  int escape_count = 0;
  // The pawn's rank always exists; the rank beyond the king may not.
  const int toward_pawn = -forward;
  const bool has_far_rank = Sign > 0 ? king >= 10 : king <= 72;
  if (column > 0) {
    escapes[escape_count++] = king + toward_pawn - 1;
    escapes[escape_count++] = king - 1;
    if (has_far_rank) escapes[escape_count++] = king + forward - 1;
  }
  if (column < 8) {
    escapes[escape_count++] = king + toward_pawn + 1;
    escapes[escape_count++] = king + 1;
    if (has_far_rank) escapes[escape_count++] = king + forward + 1;
  }
  if (has_far_rank) escapes[escape_count++] = king + forward;

  int result = -1;
  for (int i = 0; i < escape_count; ++i) {
    const int neighbour = escapes[i];
    if (position[neighbour] * Sign < 0) continue;  // the defender's own piece
    if (attacked_by_dropper(position, neighbour) == 0) {
      result = 0;
      break;
    }
  }
  position[square] = 0;
  position[king] = static_cast<std::int8_t>(-Sign * OU);
  return result;
}

}  // namespace

int pawn_drop_mate(Position& position, int square, int side) {
  if (side == SENTE) return drop_mates<+1>(position, square, gote_capturers, attacked_by_sente);
  return drop_mates<-1>(position, square, sente_capturers, attacked_by_gote);
}
