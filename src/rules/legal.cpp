#include "rules/legal.h"

#include <cstring>

#include "rules/attack.h"
#include "rules/drop_mate.h"
#include "rules/movegen.h"
#include "rules/repetition.h"

namespace {

// Two squares share a file, a rank or a diagonal: only a piece leaving such a
// square can uncover an attack on a king standing on the other.
bool on_one_line(int a, int b) {
  const int file_a = column_of[a], file_b = column_of[b];
  const int rank_a = (a - 1) / 9, rank_b = (b - 1) / 9;
  return file_a == file_b || rank_a == rank_b || file_a - rank_a == file_b - rank_b ||
         file_a + rank_a == file_b + rank_b;
}

// A position recurs at the earliest four plies later, so a perpetual check
// needs three earlier occurrences at least four plies apart after the origin.
constexpr int FIRST_PERPETUAL_PLY = 11;

}  // namespace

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
  // Out of check, a drop or a move of a piece off the king's lines cannot
  // expose the king, so only the other moves need the trial's attack test.
  const int own_king = position[own_king_byte];
  const bool in_check = attacked_by_opponent(position, own_king) != 0;
  const bool may_repeat = ply - start_ply >= FIRST_PERPETUAL_PLY;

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
      const bool may_expose = in_check || (f <= DROP_BASE && (f == own_king || on_one_line(f, own_king)));
      if (may_expose || may_repeat) {
        std::memcpy(trial, position, sizeof trial);
        apply_move(trial, f, t, side, p);
        if (may_expose && attacked_by_opponent(trial, trial[own_king_byte]) != 0) continue;
        if (may_repeat && attacked_by_mover(trial, opponent_king) != 0 &&
            perpetual_check(game_record, trial, ply) == PERPETUAL_CHECK)
          continue;
      }
    }
    from[kept] = f;
    to[kept] = t;
    promote[kept] = p;
    ++kept;
  }
  return kept;
}
