// The engine's face: one hash table and a worker per search thread. All the
// threads search the same root (lazy SMP) and meet only in the hash table;
// the main thread keeps time and reports, and the answer is the move of the
// thread that saw deepest. The helper threads live as long as their count
// stays: a search only wakes them, so none is started inside a move's time.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <random>
#include <system_error>
#include <thread>

#include "engine/board.h"
#include "engine/declaration.h"
#include "engine/engine.h"
#include "engine/game_state.h"
#include "engine/nnue/default_net.h"
#include "engine/nnue/nnue.h"
#include "engine/search.h"
#include "engine/skill.h"
#include "engine/smp.h"

namespace engine {

namespace {

// Helper threads 1..size() that sleep until a search hands them a job.
class HelperPool {
 public:
  HelperPool() = default;
  HelperPool(const HelperPool&) = delete;
  HelperPool& operator=(const HelperPool&) = delete;
  ~HelperPool() { resize(0); }

  int size() const { return static_cast<int>(threads_.size()); }

  // Keeps `count` helpers waiting; throws std::system_error when a thread
  // cannot be started (those already running stay).
  void resize(int count) {
    if (count < size()) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
      }
      wake_.notify_all();
      for (std::thread& t : threads_) t.join();
      threads_.clear();
      quit_ = false;
    }
    // A new helper waits for the next job, not the last one.
    std::uint64_t generation = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      generation = generation_;
    }
    while (size() < count) {
      const int index = size() + 1;
      threads_.emplace_back([this, index, generation] { serve(index, generation); });
    }
  }

  // Runs job(i) on helpers 1..count (count <= size()) and returns at once.
  void start(int count, std::function<void(int)> job) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      job_ = std::move(job);
      active_ = count;
      running_ = count;
      ++generation_;
    }
    wake_.notify_all();
  }

  // Waits until every helper of the last start is done.
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return running_ == 0; });
  }

 private:
  void serve(int index, std::uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
      if (index > active_) continue;
      const std::function<void(int)>& job = job_;
      lock.unlock();
      job(index);
      lock.lock();
      if (--running_ == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::function<void(int)> job_;
  std::uint64_t generation_ = 0;
  int active_ = 0;
  int running_ = 0;
  bool quit_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

struct Engine::State {
  Options options;
  HashTable table;
  std::vector<std::unique_ptr<Worker>> workers;
  HelperPool helpers;                    // workers[i] searches on helper i
  std::shared_ptr<const nnue::Net> net;  // null: the classical evaluation
  std::string net_error;
  std::string threads_error;
  std::mt19937_64 random;  // the weaker levels' choice of a line

  void seed(std::uint64_t seed) {
    if (seed == 0) seed = (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
    random.seed(seed);
  }

  // One worker and, but for the first, one helper thread per search thread;
  // false, with the count as it was, when they cannot be had.
  bool resize_workers(int count) {
    const int had = static_cast<int>(workers.size());
    try {
      helpers.resize(std::max(0, std::min(count, had) - 1));
      while (static_cast<int>(workers.size()) > count) workers.pop_back();
      while (static_cast<int>(workers.size()) < count)
        workers.push_back(std::make_unique<Worker>(static_cast<int>(workers.size())));
      helpers.resize(count - 1);
      return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
    helpers.resize(0);  // what was started is ended before its worker goes
    while (static_cast<int>(workers.size()) > std::max(had, 1)) workers.pop_back();
    try {
      helpers.resize(static_cast<int>(workers.size()) - 1);
    } catch (const std::system_error&) {
      // The old count's threads could be had before; should they not be
      // now, the helpers not started search no more than the main thread.
      while (static_cast<int>(workers.size()) > helpers.size() + 1) workers.pop_back();
    }
    return false;
  }

  // The search threads the options ask for: a weaker level searches on one.
  static int threads_used(const Options& o) { return o.skill_level < MAX_SKILL_LEVEL ? 1 : o.threads; }
};

std::string default_eval_file() { return default_net_bytes().empty() ? std::string() : std::string(BUILT_IN_NET); }

namespace {

struct ParsedNet {
  std::shared_ptr<const nnue::Net> net;
  std::string error;
};

// The built-in net, parsed at its first use and shared by every engine of the process.
const ParsedNet& built_in_net() {
  static const ParsedNet parsed = [] {
    ParsedNet p;
    p.net = nnue::read_net(default_net_bytes(), p.error);
    if (p.net == nullptr) p.error = "the built-in net " + std::string(default_net_name()) + " is broken: " + p.error;
    return p;
  }();
  return parsed;
}

// The net `eval_file` names; null for the classical evaluation, and null
// with the reason in `error` when the net is refused.
std::shared_ptr<const nnue::Net> net_named(const std::string& eval_file, std::string& error) {
  if (eval_file.empty() || eval_file == CLASSICAL) return nullptr;
  if (eval_file == BUILT_IN_NET) {
    if (default_net_bytes().empty()) return nullptr;
    error = built_in_net().error;
    return built_in_net().net;
  }
  return nnue::load_net(eval_file, error);
}

}  // namespace

Engine::Engine() : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (!s.table.resize(s.options.hash_mb)) s.table.resize(1);
  s.resize_workers(1);
  s.seed(s.options.skill_seed);
  s.net = net_named(s.options.eval_file, s.net_error);
  if (s.net == nullptr) s.options.eval_file.clear();
}

Engine::~Engine() = default;

bool Engine::set_options(const Options& options) {
  State& s = *state_;
  const Options old = s.options;
  s.options = options;
  s.options.threads = std::clamp(options.threads, 1, MAX_THREADS);
  bool ok = true;
  s.threads_error.clear();
  if (!s.resize_workers(State::threads_used(s.options))) {
    s.threads_error = "no memory for " + std::to_string(s.options.threads) + " threads";
    s.options.threads = static_cast<int>(s.workers.size());
    ok = false;
  }
  s.seed(s.options.skill_seed);
  if (s.options.hash_mb != old.hash_mb && !s.table.resize(s.options.hash_mb)) {
    s.options.hash_mb = old.hash_mb;
    ok = false;
  }
  if (s.options.eval_file != old.eval_file) {
    s.net_error.clear();
    std::shared_ptr<const nnue::Net> net = net_named(s.options.eval_file, s.net_error);
    if (net == nullptr && !s.net_error.empty()) {
      s.options.eval_file = old.eval_file;
      ok = false;
    } else {
      s.net = std::move(net);
      s.table.clear();  // its stored evaluations came from the other evaluation
    }
  }
  return ok;
}

const Options& Engine::options() const { return state_->options; }

const std::string& Engine::eval_file_error() const { return state_->net_error; }

const std::string& Engine::threads_error() const { return state_->threads_error; }

void Engine::new_game() {
  State& s = *state_;
  s.table.clear();
  for (const std::unique_ptr<Worker>& w : s.workers) w->clear_history();
}

Result Engine::search(const Game& game, const Limits& limits, Control& control,
                      const std::function<void(const Info&)>& on_info) {
  State& s = *state_;
  // A weaker level searches more lines, less deep, and on the main thread
  // alone: the lines it chooses among are that thread's.
  const int level = std::clamp(s.options.skill_level, 0, MAX_SKILL_LEVEL);
  const bool weakened = level < MAX_SKILL_LEVEL;
  const SkillSearch skill = skill_search(level);
  Options options = s.options;
  Limits capped = limits;
  if (weakened) {
    options.multipv = std::max(options.multipv, skill.lines);
    capped.depth = limits.depth > 0 ? std::min(limits.depth, skill.depth) : skill.depth;
  }
  // The constants are the process's: each search sets its engine's own.
  if constexpr (TUNABLE_SEARCH) set_search_params(options.search);
  SharedSearch shared(s.table, options, capped, control);
  shared.skill_nodes = skill.nodes;
  shared.mate_nodes = skill.mate_nodes;
  shared.keep_lines = weakened;
  shared.net = s.net.get();
  GameState state;
  replay_game(game, state);
  shared.clock.start_unless(control.ponder.load(), limits.received);
  if (limits.received != std::chrono::steady_clock::time_point{}) shared.started = limits.received;
  shared.budget = time_budget(limits, state.board.side, s.options.network_delay_ms);

  // Pondering and infinite searches answer only once told to.
  auto wait_if_required = [&] {
    while ((limits.infinite || control.ponder.load()) && !control.stop.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  Result result;
  if (can_declare(state.board, s.options.entering_king)) {
    wait_if_required();
    result.declare = true;
    result.score_cp = MATE;
    result.mate_plies = 0;
    return result;
  }
  MoveWord moves[MAX_MOVES];
  const int n = root_moves(state, moves);
  if (n == 0) {
    wait_if_required();
    result.resign = true;
    result.score_cp = -MATE;
    return result;
  }
  const std::span<const MoveWord> root(moves, static_cast<std::size_t>(n));
  s.table.new_search();
  // A single legal move needs no helpers.
  shared.workers = std::span(s.workers).first(n > 1 && !weakened ? s.workers.size() : 1);
  // Every count starts at zero before any thread counts: the node limit
  // and the reports sum this search's nodes alone.
  for (const std::unique_ptr<Worker>& w : shared.workers) w->reset_nodes();

  // The last principal line reported, to tell whether the search's last
  // report already is the line of the move played with the whole count.
  Info last;                     // of the best line
  std::int64_t last_nodes = -1;  // of any line
  const std::function<void(const Info&)> report = [&](const Info& info) {
    if (info.currmove.to == 0) {
      if (info.multipv <= 1) last = info;
      last_nodes = info.nodes;
    }
    on_info(info);
  };
  const int helper_count = static_cast<int>(shared.workers.size()) - 1;
  if (helper_count > 0)
    s.helpers.start(helper_count, [&](int i) {
      s.workers[static_cast<std::size_t>(i)]->think(shared, state, root, nullptr);
    });
  s.workers[0]->think(shared, state, root, on_info ? report : on_info);
  shared.halt.store(true);
  if (helper_count > 0) s.helpers.wait();
  wait_if_required();

  std::vector<ThreadAnswer> answers;
  for (const std::unique_ptr<Worker>& w : shared.workers) answers.push_back({w->completed_depth(), w->best_score()});
  // With several lines shown, all are the main thread's and the first is
  // played: a helper's answer might be none of them.
  const Worker* chosen = shared.workers[options.multipv > 1 ? 0 : chosen_answer(answers)].get();
  const RootMove* played = &chosen->best();
  int played_rank = 1;  // among the lines searched
  result.score_cp = chosen->best_score();
  // A mate, won or lost, is played as found; the rest by the level's draw.
  if (weakened && std::abs(result.score_cp) < MATE_BOUND && chosen->lines().size() > 1) {
    std::vector<int> scores;
    for (const RootMove& line : chosen->lines()) scores.push_back(line.score);
    const double draw = static_cast<double>(s.random() >> 11) * 0x1.0p-53;
    const int pick = skill_pick(scores, level, draw);
    played = &chosen->lines()[static_cast<std::size_t>(pick)];
    played_rank = pick + 1;
  }
  result.best = to_engine_move(played->move);
  result.mate_plies = mate_plies_of(result.score_cp);
  result.nodes = shared.total_nodes();
  if (played->pv.size() >= 2) {
    result.has_ponder = true;
    result.ponder = to_engine_move(played->pv[1]);
  }
  result.resign = result.score_cp <= -MATE_BOUND || result.score_cp <= s.options.resign_score_cp;
  if (on_info) {
    // The search's last line: the move played, its line, and all the search counted.
    Info final;
    final.depth = std::max(1, chosen->completed_depth());
    final.multipv = options.multipv > 1 ? played_rank : 0;
    final.seldepth = std::max(chosen->seldepth(), last.seldepth);
    // The best line's score is the search's (an iteration cut short leaves
    // a bound on its front move); a weaker level's pick has its own.
    final.score_cp = played == &chosen->best() ? result.score_cp : played->score;
    final.mate_plies = mate_plies_of(final.score_cp);
    final.nodes = result.nodes;
    const std::int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - shared.started)
                                .count();
    final.time_ms = us / 1000;
    final.nps = us > 0 ? final.nodes * 1'000'000 / us : 0;
    final.hashfull = s.table.hashfull();
    for (MoveWord m : played->pv) final.pv.push_back(to_engine_move(m));
    const bool said = last.bound == ScoreBound::exact && last.depth == final.depth &&
                      last_nodes == final.nodes && last.pv == final.pv && last.score_cp == final.score_cp;
    if (!said) on_info(final);
  }
  return result;
}

}  // namespace engine
