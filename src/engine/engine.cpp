// The engine's face: one hash table and a worker per search thread. All the
// threads search the same root (lazy SMP) and meet only in the hash table;
// the main thread keeps time and reports, and the answer is the move of the
// thread that saw deepest.
#include <algorithm>
#include <chrono>
#include <random>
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

struct Engine::State {
  Options options;
  HashTable table;
  std::vector<std::unique_ptr<Worker>> workers;
  std::shared_ptr<const nnue::Net> net;  // null: the classical evaluation
  std::string net_error;
  std::mt19937_64 random;  // the weaker levels' choice of a line

  void seed(std::uint64_t seed) {
    if (seed == 0) seed = (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
    random.seed(seed);
  }

  void resize_workers(int count) {
    while (static_cast<int>(workers.size()) > count) workers.pop_back();
    while (static_cast<int>(workers.size()) < count)
      workers.push_back(std::make_unique<Worker>(static_cast<int>(workers.size())));
  }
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
  s.resize_workers(s.options.threads);
  s.seed(s.options.skill_seed);
  bool ok = true;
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

  std::vector<std::thread> helpers;
  for (std::size_t i = 1; i < shared.workers.size(); ++i)
      helpers.emplace_back([&, i] { s.workers[i]->think(shared, state, root, nullptr); });
  s.workers[0]->think(shared, state, root, on_info);
  shared.halt.store(true);
  for (std::thread& t : helpers) t.join();
  wait_if_required();

  std::vector<ThreadAnswer> answers;
  for (const std::unique_ptr<Worker>& w : shared.workers) answers.push_back({w->completed_depth(), w->best_score()});
  const Worker* chosen = shared.workers[chosen_answer(answers)].get();
  const RootMove* played = &chosen->best();
  result.score_cp = chosen->best_score();
  // A mate, won or lost, is played as found; the rest by the level's draw.
  if (weakened && std::abs(result.score_cp) < MATE_BOUND && chosen->lines().size() > 1) {
    std::vector<int> scores;
    for (const RootMove& line : chosen->lines()) scores.push_back(line.score);
    const double draw = static_cast<double>(s.random() >> 11) * 0x1.0p-53;
    played = &chosen->lines()[static_cast<std::size_t>(skill_pick(scores, level, draw))];
  }
  result.best = to_engine_move(played->move);
  result.mate_plies = mate_plies_of(result.score_cp);
  result.nodes = shared.total_nodes();
  if (played->pv.size() >= 2) {
    result.has_ponder = true;
    result.ponder = to_engine_move(played->pv[1]);
  }
  result.resign = result.score_cp <= -MATE_BOUND || result.score_cp <= s.options.resign_score_cp;
  return result;
}

}  // namespace engine
