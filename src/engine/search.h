// The search of one thread: iterative deepening over a principal-variation
// search and a capture search, on the thread's own board and histories.
// Several workers search the same root at once (lazy SMP); what they share
// is handed to them in one SharedSearch.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/board.h"
#include "engine/engine.h"
#include "engine/evaluator.h"
#include "engine/game_state.h"
#include "engine/history.h"
#include "engine/movegen.h"
#include "engine/time_budget.h"
#include "engine/tt.h"

namespace engine {

inline constexpr int INF = 32001;
inline constexpr int MATE = 32000;
inline constexpr int MATE_BOUND = MATE - 1000;
inline constexpr int PERPETUAL_WIN = 20000;
inline constexpr int MAX_PLY = 120;
inline constexpr int CONTEMPT = 30;

// Mate in this many plies (negative: being mated), or 0 for a score that is no mate.
inline int mate_plies_of(int score) {
  if (score >= MATE_BOUND) return MATE - score;
  if (score <= -MATE_BOUND) return -(MATE + score);
  return 0;
}

class Worker;

// What every thread of one search reads. The clock and the budget belong to
// the main thread (worker 0): it alone keeps time and reports, and it raises
// `halt` to end the helpers.
struct SharedSearch {
  SharedSearch(HashTable& t, const Options& o, const Limits& l, Control& c) : table(t), options(o), limits(l), control(c) {}

  HashTable& table;
  const Options& options;
  const nnue::Net* net = nullptr;  // null: the classical evaluation
  const Limits& limits;
  Control& control;  // stop and ponder, raised from outside
  std::atomic<bool> halt{false};
  TimeBudget budget;
  SearchClock clock;  // the move's time: from the go, or from the ponderhit
  // The search's start, pondering included, for the time and speed it reports.
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::span<const std::unique_ptr<Worker>> workers;
  // A weakened level's caps (skill.h): no iteration starts after skill_nodes
  // (0: no cap), and the mate search before the search gets mate_nodes (-1:
  // its usual budget; 0: it is skipped, a mate in one is still played).
  std::int64_t skill_nodes = 0;
  std::int64_t mate_nodes = -1;
  bool keep_lines = false;  // keep the lines of the last complete iteration (lines())

  std::int64_t total_nodes() const;
};

struct RootMove {
  MoveWord move;
  int score;
  int previous;
  std::vector<MoveWord> pv;
};

class Worker {
 public:
  explicit Worker(int index);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // A new game: the histories and the mate tests kept start empty.
  void clear_history();

  // Searches the root of `state` (its legal moves `moves`, more than none).
  // The main worker (index 0) first plays a mate it finds at once, keeps
  // time and calls `on_info`; every worker stops when `halt` or the outside
  // stop is raised.
  void think(SharedSearch& shared, const GameState& state, std::span<const MoveWord> moves,
             const std::function<void(const Info&)>& on_info);

  std::int64_t nodes() const { return nodes_.load(std::memory_order_relaxed); }
  // Zeroes the count, before any worker of a search starts counting.
  void reset_nodes() { nodes_.store(0, std::memory_order_relaxed); }
  // The last iteration searched to the end (0: none), its score, and the
  // root moves with the best first (a move that took the lead in an
  // interrupted iteration stays in front).
  int completed_depth() const { return completed_depth_; }
  int seldepth() const { return seldepth_; }
  int best_score() const { return best_score_; }
  const RootMove& best() const { return root_.front(); }
  // With keep_lines, the principal lines of the last complete iteration, the
  // best first; empty when none completed or a mate was found before it.
  const std::vector<RootMove>& lines() const { return kept_lines_; }

 private:
  struct Frame {
    MoveWord killers[2];
    MoveWord move;
    int moved_piece;  // history_piece of `move`
    int eval;
    ContinuationTable* continuation;  // what the moves after `move` learn
    MoveWord excluded;                // the hash move, while a singular test searches without it
  };

  void count_node() { nodes_.store(nodes_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
  void poll();
  bool repetition(int& score) const;
  void push(MoveWord m, Undo& u);
  bool push_if_legal(MoveWord m, bool in_check_now, Undo& u);
  void take_back(MoveWord m, const Undo& u);
  void pop(MoveWord m, const Undo& u);
  ContinuationTable& before(int ply, int back) {
    return ply >= back ? *stack_[ply - back].continuation : history_->none;
  }
  void set_move(int ply, MoveWord m, int moved);
  int quiet_score(int ply, MoveWord m, int moved);
  void order(MoveList& list, MoveWord tt_move, int ply, bool captures_only);
  void update_quiet(int ply, MoveWord m, int depth, const MoveWord* tried, int tried_count);
  bool is_quiet(MoveWord m) const { return !move_promotes(m) && (move_is_drop(m) || b_.sq[move_to(m)] == 0); }
  // A king move, or a move onto a square within two of the mover's king.
  bool near_own_king(MoveWord m) const {
    const int k = b_.king[b_.side];
    if (k == 0) return false;
    if (!move_is_drop(m) && move_from(m) == k) return true;
    const int to = move_to(m);
    return std::abs(to / 11 - k / 11) <= 2 && std::abs(to % 11 - k % 11) <= 2;
  }
  bool has_pieces(int side) const;
  int short_mate(bool three);
  bool mate_threatened(int depth);
  int proven_mate(int ply, int budget);
  bool skips(int depth) const;
  bool mate_at_root(std::span<const MoveWord> moves, const std::function<void(int)>& report);
  void deepen(const std::function<void(int)>& report);
  // The report of root line k at `depth`, with the search's nodes and time so far.
  Info line_info(int depth, std::size_t k) const;
  // Whether the search has run long enough for the root moves to be reported one by one.
  bool reports_root_moves() const;

  // `depth` 0: the capture search's first ply, which also tries the quiet
  // checks; -1: a ply below it, captures and evasions only.
  int qsearch(int alpha, int beta, int ply, int depth);
  int search(int alpha, int beta, int depth, int ply, bool pv_node, bool null_allowed, bool cut_node);

  const int index_;
  SharedSearch* shared_ = nullptr;
  const std::function<void(const Info&)>* on_info_ = nullptr;  // the main worker's reports, when any
  std::unique_ptr<History> history_;
  std::atomic<std::int64_t> nodes_{0};
  Board b_{};
  Evaluator evaluator_;  // told of the moves on the searched path
  std::vector<std::uint64_t> keys_;  // positions of the game and the search path
  std::vector<std::uint8_t> checked_;
  int root_side_ = 0;
  int seldepth_ = 0;
  bool stopped_ = false;
  int completed_depth_ = 0;
  int root_depth_ = 0;  // the depth of the iteration under way
  int best_score_ = 0;
  std::vector<RootMove> root_;
  std::vector<RootMove> kept_lines_;
  std::size_t lines_ = 1;     // principal lines searched, the best first (MultiPV)
  bool mate_found_ = false;  // settled at the root before the search

  // Mate tests kept by position key: they cost more than a node, and the
  // same positions come back in every iteration and every move of a game.
  struct ThreatEntry {
    std::uint64_t key = 0;
    int plies = 0;     // to the mate, 0: none found
    int searched = 0;  // the longest mate looked for: 1 or 3 plies
  };
  struct MateEntry {
    std::uint64_t key = 0;
    int plies = 0;   // 0: no mate found within the budget
    int budget = 0;  // df-pn nodes it was given
  };
  std::vector<ThreatEntry> threats_ = std::vector<ThreatEntry>(1 << 16);
  std::vector<MateEntry> mates_ = std::vector<MateEntry>(1 << 12);

  Frame stack_[MAX_PLY + 8]{};
  MoveWord pv_[MAX_PLY + 2][MAX_PLY + 2]{};
  int pv_length_[MAX_PLY + 2]{};
};

}  // namespace engine
