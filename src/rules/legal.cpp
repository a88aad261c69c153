#include "rules/legal.h"

#include <cstring>

#include "rules/attack.h"
#include "rules/drop_mate.h"
#include "rules/movegen.h"
#include "rules/repetition.h"

int gen_legal_moves(const std::uint8_t* game_record, Position& position, int* from, int* to, int* promote, int ply) {
  const int side = ply & 1;
  const int count =
      side == SENTE ? gen_sente_moves(position, from, to, promote) : gen_gote_moves(position, from, to, promote);
  if (count <= 0) return 0;

  const auto attacked_by_mover = side == SENTE ? attacked_by_sente : attacked_by_gote;
  const auto attacked_by_opponent = side == SENTE ? attacked_by_gote : attacked_by_sente;
  const int own_king_byte = side == SENTE ? SENTE_KING : GOTE_KING;
  // No candidate moves the opponent's king, so this square holds in every trial.
  const int opponent_king = position[side == SENTE ? GOTE_KING : SENTE_KING];
  const int opponent_king_code = side == SENTE ? -OU : OU;

  int kept = 0;
  Position trial;
  for (int i = 0; i < count; ++i) {
    const int f = from[i];
    const int t = to[i];
    const int p = f > DROP_BASE ? 0 : promote[i];
    // Taking the king ends the game whatever else the move leaves behind.
    const bool takes_king = position[t] == opponent_king_code;
    if (!takes_king) {
      if (f == DROP_BASE + FU && pawn_drop_mate(position, t, side) != 0) continue;
      std::memcpy(trial, position, sizeof trial);
      apply_move(trial, f, t, side, p);
      if (attacked_by_opponent(trial, trial[own_king_byte]) != 0) continue;
      if (attacked_by_mover(trial, opponent_king) != 0 && perpetual_check(game_record, trial, ply) == PERPETUAL_CHECK)
        continue;
    }
    from[kept] = f;
    to[kept] = t;
    promote[kept] = p;
    ++kept;
  }
  return kept;
}
