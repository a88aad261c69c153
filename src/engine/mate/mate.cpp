// Mate search for `go mate` and the engine's face: df-pn from the end of the
// game, the first move taken from the rules' legal list.
#include "engine/mate/mate.h"

#include <vector>

#include "engine/board.h"
#include "engine/game_state.h"
#include "engine/mate/dfpn.h"

namespace engine {

MateResult mate_search(const Game& game, std::int64_t time_ms, Control& control) {
  MateResult result;
  GameState state;
  replay_game(game, state);
  std::vector<MoveWord> roots(MAX_MOVES);
  roots.resize(static_cast<std::size_t>(root_moves(state, roots.data())));
  if (roots.empty()) return result;  // no legal move: no mate to give
  DfpnLimits limits;
  limits.time_ms = time_ms < 0 ? -1 : time_ms;
  limits.root_moves = roots;
  Board b = state.board;
  const DfpnResult r = dfpn(b, limits, control.stop);
  switch (r.status) {
    case DfpnResult::Status::mate:
      result.status = MateStatus::mate;
      for (MoveWord m : r.line) result.line.push_back(to_engine_move(m));
      break;
    case DfpnResult::Status::no_mate:
      result.status = MateStatus::no_mate;
      break;
    case DfpnResult::Status::unknown:
      result.status = MateStatus::timeout;
      break;
  }
  return result;
}

}  // namespace engine
