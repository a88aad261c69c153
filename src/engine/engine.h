// The thinking engine's face: one search shared by libsikou.so and tavikorun-usi.
//
// A game is handed over as the position it started from plus the moves played
// since; the root moves always come from the rules' legal list, so the engine
// never plays a move the rules forbid (perpetual check included).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/mate/mate.h"
#include "engine/search_params.h"
#include "engine/types.h"
#include "rules/position.h"

namespace engine {

inline constexpr int MAX_SKILL_LEVEL = 20;  // full strength

// Options::eval_file's names besides a net file's path: the net built into
// the engine (default_net.h; the classical evaluation when there is none),
// and the classical evaluation (so is an empty name).
inline constexpr const char* BUILT_IN_NET = "<default>";
inline constexpr const char* CLASSICAL = "classical";
// The evaluation of default options: BUILT_IN_NET when a net is built in,
// else empty (the classical evaluation).
std::string default_eval_file();

// Settings that outlive one search.
struct Options {
  int hash_mb = 64;
  int threads = 1;               // search threads, 1 to MAX_THREADS
  int multipv = 1;               // principal lines reported, 1 to MAX_MULTIPV
  int network_delay_ms = 100;   // kept back from every time budget for transport delays
  int resign_score_cp = -30000;  // resign when the best score is at or below this (mated: always)
  EnteringKingRule entering_king = EnteringKingRule::csa27;
  std::string eval_file = default_eval_file();  // a net file's path, BUILT_IN_NET, CLASSICAL or empty
  // A short mate search (df-pn) before the main one; the data generator's
  // small searches do without it, which would cost them more than they search.
  bool root_mate_search = true;
  int skill_level = MAX_SKILL_LEVEL;  // 0 up; below it the engine plays weaker (skill.h)
  std::uint64_t skill_seed = 0;       // seeds the weaker levels' random choice; 0: a fresh seed each time
  // The search's constants; taken only by a tunable build (search_params.h),
  // at the start of each search.
  SearchParams search;
};
inline constexpr int MAX_THREADS = 256;
inline constexpr int MAX_MULTIPV = 128;

// What one search may spend; a value of -1 (or 0 for depth/nodes) means "not given".
struct Limits {
  std::int64_t time_left_ms[2] = {-1, -1};  // btime, wtime
  std::int64_t increment_ms[2] = {0, 0};    // binc, winc
  std::int64_t byoyomi_ms = 0;
  std::int64_t movetime_ms = -1;            // think exactly this long
  int depth = 0;
  std::int64_t nodes = 0;
  bool infinite = false;  // until stop
  // When the command to search arrived: the time is counted from there, so
  // that whatever came before the search (waiting for the previous one to
  // end, say) is charged to this move. Unset: from the search's start.
  std::chrono::steady_clock::time_point received{};
};

// One report of a running search: a principal line (an iteration's, a root
// window's bound, or the last of the search, for the move played), or,
// with currmove set, only the root move now searched.
enum class ScoreBound { exact, lower, upper };  // how score_cp relates to the line's true score

struct Info {
  int depth = 0;
  int seldepth = 0;
  int multipv = 0;      // the line's rank when several are searched (1: best); 0 when one is
  int score_cp = 0;     // from the side to move
  int mate_plies = 0;   // non-zero: mate in this many plies (negative: being mated)
  std::int64_t nodes = 0;
  std::int64_t nps = 0;
  std::int64_t time_ms = 0;
  int hashfull = 0;     // per mille
  std::vector<Move> pv;
  ScoreBound bound = ScoreBound::exact;  // lower: the root failed high at this score; upper: it failed low
  Move currmove;                         // to != 0: the root move now searched (only depth with it)
  int currmovenumber = 0;                // its place among the root moves, from 1
};

struct Result {
  bool declare = false;  // the side to move declares a win (entering king)
  bool resign = false;   // no legal move, mated, or lost beyond the resign threshold
  Move best;
  bool has_ponder = false;
  Move ponder;
  int score_cp = 0;
  int mate_plies = 0;
  std::int64_t nodes = 0;  // searched by all threads
};

// One engine: its hash table, its search threads and what they learn. Each
// instance is separate, so a process may hold several; one instance runs
// one search at a time, and its settings change only between searches.
class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Takes new settings (the thread count clamped to 1..MAX_THREADS) and
  // seeds the weaker levels' random choice anew from skill_seed. False when
  // a hash table of the new size or the threads cannot be had, or the net
  // file (or a broken built-in net) is refused: the old table, thread
  // count, or the evaluation in use, is kept. A new engine evaluates as
  // default options say; when the built-in net is broken, classically (its
  // options then name the classical evaluation, and eval_file_error() says why).
  bool set_options(const Options& options);
  const Options& options() const;
  // Why the last net file asked for was refused (empty when it was not).
  const std::string& eval_file_error() const;
  // Why the last thread count asked for was refused, the count in use kept
  // (empty when it was not). A weaker level searches on one thread and
  // makes no others.
  const std::string& threads_error() const;
  // Forgets what was learnt in the previous game (hash table, histories).
  void new_game();

  // Searches the position at the end of `game` for its side to move. Calls
  // `on_info` after each completed iteration, on a root window's fail high
  // or low, for each root move once the search has run a second, and last
  // for the move played (with the whole search's nodes and time) unless the
  // last line already says all that; from the calling thread.
  Result search(const Game& game, const Limits& limits, Control& control,
                const std::function<void(const Info&)>& on_info);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace engine
