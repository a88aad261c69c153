// Singular extensions. A hash move whose lower bound the node's other moves,
// searched shallower, cannot come near is the node's only good move: it is
// searched a ply deeper. The same search also finds nodes where another move
// beats beta as well (cut at once) and hash moves that are not alone in
// holding beta (searched a ply shallower).
#pragma once

#include "engine/search.h"
#include "engine/tt.h"

namespace engine {

// Below this depth the test costs more nodes than it saves: at a few
// thousand nodes a move the iterations end near here.
inline constexpr int SINGULAR_DEPTH = 7;

// The search of the other moves: a null window at `beta` - 1, `beta`, to `depth`.
struct SingularWindow {
  int beta = 0;
  int depth = 0;
};

// Whether the hash entry (`tt_depth`, `tt_bound`, its score `tt_score` from
// this ply) is worth the test at `depth`: a lower bound, not a mate, from a
// search not much shallower than this one. The window lies `depth` below
// the hash score, the search half as deep.
inline bool singular_window(int depth, int tt_depth, Bound tt_bound, int tt_score, SingularWindow& w) {
  if (depth < SINGULAR_DEPTH || tt_depth < depth - 3 || (tt_bound & BOUND_LOWER) == 0) return false;
  if (tt_score >= MATE_BOUND || tt_score <= -MATE_BOUND) return false;
  w.beta = tt_score - depth;
  w.depth = (depth - 1) / 2;
  return true;
}

// What the node does with its hash move after the test scored `s`.
struct SingularVerdict {
  bool cut = false;   // return the window's beta: another move holds the node's beta too
  int extension = 0;  // +1: the move is alone; -1: another move holds as well
};

// `beta` is the node's own; `may_extend` bounds the extensions on a line.
inline SingularVerdict singular_verdict(int s, const SingularWindow& w, int beta, int tt_score,
                                        bool may_extend) {
  SingularVerdict v;
  if (s < w.beta)
    v.extension = may_extend ? 1 : 0;
  else if (w.beta >= beta)
    v.cut = true;
  else if (tt_score >= beta)
    v.extension = -1;
  return v;
}

}  // namespace engine
