#include "sikou/sikou_core.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "rules/legal.h"
#include "rules/position.h"
#include "settings/setting.h"

namespace engine {

namespace {

// Replays `ply` plies of the record from the initial position into `game`;
// false when the record ends before `ply` plies or some ply is not a legal
// move of its position.
bool replay_record(int ply, const std::uint8_t* game_record, Game& game) {
  std::memcpy(game.start, initial_position, sizeof(Position));
  game.start_ply = 0;
  game.moves.clear();
  Position position;
  std::memcpy(position, initial_position, sizeof position);
  LegalMoves legal;
  for (int p = 0; p < ply; ++p) {
    // No ply has destination 0, so a 0 there is the terminator: the record
    // is shorter than `ply`, and nothing after the terminator is ours to read.
    if (game_record[2 * p] == 0) return false;
    game_legal_moves(initial_position, 0, game_record, position, p, legal);
    const int n = legal.count;
    Move m;
    decode_ply(game_record, p, m.from, m.to, m.promote);
    int i = 0;
    while (i < n && !(legal.from[i] == m.from && legal.to[i] == m.to && legal.promote[i] == m.promote)) ++i;
    if (i == n) return false;
    apply_move(position, m.from, m.to, p & 1, m.promote);
    game.moves.push_back(m);
  }
  return true;
}

}  // namespace

Limits sikou_default_limits() {
  Limits limits;
  limits.movetime_ms = 2000;
  return limits;
}

int sikou_move_time(const char* setting, std::FILE* complaints) {
  return settings::whole_number_setting("TAVIKORUN_MOVETIME", setting, 100, 600000,
                                        static_cast<int>(sikou_default_limits().movetime_ms), complaints);
}

int sikou_thread_count(const char* setting, unsigned cores, std::FILE* complaints) {
  return settings::whole_number_setting("TAVIKORUN_THREADS", setting, 1, MAX_THREADS,
                                        static_cast<int>(std::clamp(cores, 1u, 4u)), complaints);
}

int sikou_skill_level(const char* setting, std::FILE* complaints) {
  return settings::whole_number_setting("TAVIKORUN_LEVEL", setting, 0, MAX_SKILL_LEVEL, MAX_SKILL_LEVEL,
                                        complaints);
}

const Limits& sikou_limits() {
  static const Limits limits = [] {
    Limits read = sikou_default_limits();
    read.movetime_ms = sikou_move_time(std::getenv("TAVIKORUN_MOVETIME"), stderr);
    return read;
  }();
  return limits;
}

std::string sikou_configure(Engine& engine, Options options, const char* setting) {
  const bool given = settings::given(setting);
  options.eval_file = !given                                  ? default_eval_file()
                      : settings::same_word(setting, CLASSICAL) ? std::string(CLASSICAL)
                                                                : std::string(setting);
  if (engine.set_options(options) || engine.eval_file_error().empty()) return {};
  // The engine keeps the evaluation it had: the default, or the classical
  // one when the built-in net is broken.
  const bool classical = engine.options().eval_file.empty() || engine.options().eval_file == CLASSICAL;
  std::string line = given ? "TAVIKORUN_EVALFILE=" + std::string(setting) + ": " : std::string();
  line += engine.eval_file_error();
  line += classical ? "; the classical evaluation plays" : "; the default evaluation plays";
  return line;
}

Engine& sikou_engine() {
#ifdef _WIN32
  // Never destroyed: at the exit of a program that did not call sikou_end,
  // the helper threads are gone and could not be joined.
  static Engine& engine = *new Engine;
#else
  static Engine engine;
#endif
  static const bool configured = [] {
    Options options;
    options.threads =
        sikou_thread_count(std::getenv("TAVIKORUN_THREADS"), std::thread::hardware_concurrency(), stderr);
    options.skill_level = sikou_skill_level(std::getenv("TAVIKORUN_LEVEL"), stderr);
    (void)sikou_limits();  // a wrong TAVIKORUN_MOVETIME is named at start-up, with the others
    // The console game knows no declaration: the library plays to mate.
    options.entering_king = EnteringKingRule::none;
    const std::string refused = sikou_configure(engine, options, std::getenv("TAVIKORUN_EVALFILE"));
    if (!refused.empty()) settings::report(stderr, refused);
    return refused.empty();
  }();
  (void)configured;
  return engine;
}

namespace {

// The thread count sikou_end_game put aside; 0 while the engine has it.
int& resting_threads() {
  static int threads = 0;
  return threads;
}

void set_threads(Engine& engine, int threads) {
  Options options = engine.options();
  options.threads = threads;
  engine.set_options(options);
}

}  // namespace

void sikou_new_game() {
  Engine& engine = sikou_engine();
  if (resting_threads() > 0) {
    set_threads(engine, resting_threads());
    resting_threads() = 0;
  }
  engine.new_game();
}

void sikou_end_game() {
  Engine& engine = sikou_engine();
  if (resting_threads() > 0 || engine.options().threads == 1) return;
  resting_threads() = engine.options().threads;
  set_threads(engine, 1);
}

int sikou_think(int ply, const unsigned char* game_record, const Limits& limits, int& from, int& to,
                int& promote) {
  if (game_record == nullptr || ply < 0 || ply >= MAX_PLIES) return 0;
  Game game;
  if (!replay_record(ply, game_record, game)) return 0;
  Control control;
  const Result result = sikou_engine().search(game, limits, control, [](const Info&) {});
  if (result.resign) return 0;
  from = result.best.from;
  to = result.best.to;
  promote = result.best.promote;
  return 1;
}

}  // namespace engine
