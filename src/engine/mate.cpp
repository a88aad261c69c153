// Mate search: iterative deepening over checks (attacker) and all evasions
// (defender), on the search board. Simple and exact within its depth; no hash.
#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/board.h"
#include "engine/engine.h"
#include "engine/game_state.h"

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;
// Odd, because the attacker plays both the first and the last move: 31 plies are 16 attacking
// moves and 15 replies.
constexpr int MAX_MATE_PLIES = 31;

// attack and defend call each other with one ply less each time, so attack's depth stays odd and
// defend's even. Both play on the one board b, so each move made is unmade before they return.
struct MateSearcher {
  Board b{};
  Control* control = nullptr;
  Clock::time_point started{};
  std::int64_t time_ms = -1;
  std::int64_t nodes = 0;
  bool timed_out = false;
  std::vector<std::uint64_t> path;

  bool out_of_time() {
    if (timed_out) return true;
    // The clock and the stop flag are read once in 1024 calls. timed_out then stays set, and the
    // recursion unwinds with false answers that prove nothing.
    if ((++nodes & 1023) == 0) {
      if (control->stop.load(std::memory_order_relaxed)) timed_out = true;
      if (time_ms >= 0 &&
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count() >= time_ms)
        timed_out = true;
    }
    return timed_out;
  }

  bool repeats() const {
    // The caller has just pushed b.key, so the last entry is left out; otherwise each position
    // would match itself.
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
      if (path[i] == b.key) return true;
    return false;
  }

  // The attacker to move mates within `depth` plies (odd); the line is appended reversed.
  bool attack(int depth, std::vector<MoveWord>& line) {
    if (out_of_time()) return false;
    MoveList list;
    generate(b, GenMode::all, false, list);
    for (int i = 0; i < list.count; ++i) {
      const MoveWord m = list.moves[i];
      Undo u;
      make_move(b, m, u);
      bool mates = false;
      if (!mover_in_check(b) && in_check(b) && !pawn_drop_mates_after(b, m)) {
        path.push_back(b.key);
        if (!repeats()) mates = defend(depth - 1, line);
        path.pop_back();
      }
      unmake_move(b, m, u);
      if (timed_out) return false;
      if (mates) {
        // Added after the deeper moves, so the line runs backwards from the mate until mate_search
        // reverses it.
        line.push_back(m);
        return true;
      }
    }
    return false;
  }

  // Every evasion of the checked side loses within `depth` plies.
  bool defend(int depth, std::vector<MoveWord>& line) {
    if (depth <= 0) return !has_legal_move(b);
    if (out_of_time()) return false;
    MoveList list;
    generate_evasions(b, true, list);
    std::vector<MoveWord> longest;
    bool any = false;
    for (int i = 0; i < list.count; ++i) {
      const MoveWord m = list.moves[i];
      Undo u;
      make_move(b, m, u);
      if (mover_in_check(b) || pawn_drop_mates_after(b, m)) {
        unmake_move(b, m, u);
        continue;
      }
      any = true;
      path.push_back(b.key);
      std::vector<MoveWord> sub;
      const bool lost = depth >= 2 && attack(depth - 1, sub);
      path.pop_back();
      unmake_move(b, m, u);
      // One evasion that holds refutes the check. line is still untouched here, so the attacker
      // can try its next check with the same vector.
      if (!lost) return false;
      sub.push_back(m);
      // The line shows the longest resistance: of replies lasting 2 and 4 plies the second is
      // kept, and a tie keeps the first found.
      if (sub.size() > longest.size()) longest = sub;
    }
    if (!any) return true;
    line.insert(line.end(), longest.begin(), longest.end());
    return true;
  }
};

}  // namespace

MateResult mate_search(const Game& game, std::int64_t time_ms, Control& control) {
  MateResult result;
  GameState state;
  replay_game(game, state);
  MoveWord roots[MAX_MOVES];
  const int n = root_moves(state, roots);
  MateSearcher s;
  s.b = state.board;
  s.control = &control;
  s.started = Clock::now();
  s.time_ms = time_ms;
  s.path.push_back(s.b.key);
  // Depth 1 asks defend(0) whether a root move mates at once; depth 3 allows a reply and one more
  // check. A 3-ply mate is thus found before 5 plies are tried.
  for (int depth = 1; depth <= MAX_MATE_PLIES; depth += 2) {
    for (int i = 0; i < n; ++i) {
      Undo u;
      make_move(s.b, roots[i], u);
      std::vector<MoveWord> line;
      bool mates = false;
      if (in_check(s.b)) {
        s.path.push_back(s.b.key);
        mates = s.defend(depth - 1, line);
        s.path.pop_back();
      }
      unmake_move(s.b, roots[i], u);
      // A false from defend may only mean that time ran out, so no_mate is reached only after all
      // depths up to 31 were completed.
      if (s.timed_out) {
        result.status = MateStatus::timeout;
        return result;
      }
      if (mates) {
        line.push_back(roots[i]);
        std::reverse(line.begin(), line.end());
        result.status = MateStatus::mate;
        for (MoveWord m : line) result.line.push_back(to_engine_move(m));
        return result;
      }
    }
  }
  result.status = MateStatus::no_mate;
  return result;
}

}  // namespace engine
