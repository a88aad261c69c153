#include "engine/sikou_core.h"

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

namespace engine {

namespace {

struct Moves {
  int from[MAX_MOVES];
  int to[MAX_MOVES];
  int promote[MAX_MOVES];
};

// Replays `ply` plies of the record from the initial position into `game`;
// false when the record ends before `ply` plies or some ply is not a legal
// move of its position.
bool replay_record(int ply, const std::uint8_t* game_record, Game& game) {
  std::memcpy(start_position, initial_position, sizeof(Position));
  start_ply = 0;
  std::memcpy(game.start, initial_position, sizeof(Position));
  game.start_ply = 0;
  game.moves.clear();
  Position position;
  std::memcpy(position, initial_position, sizeof position);
  Moves legal;
  for (int p = 0; p < ply; ++p) {
    // No ply has destination 0, so a 0 there is the terminator: the record
    // is shorter than `ply`, and nothing after the terminator is ours to read.
    if (game_record[2 * p] == 0) return false;
    const int n = gen_legal_moves(game_record, position, legal.from, legal.to, legal.promote, p);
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

namespace {

// `setting` as a whole number from `low` to `high`, or `otherwise`: digits
// only, the counting stopped as soon as it is past `high`.
int setting_within(const char* setting, int low, int high, int otherwise) {
  if (setting == nullptr || *setting == '\0') return otherwise;
  int value = 0;
  const char* c = setting;
  while (*c >= '0' && *c <= '9' && value <= high) value = value * 10 + (*c++ - '0');
  return *c == '\0' && value >= low && value <= high ? value : otherwise;
}

}  // namespace

int sikou_thread_count(const char* setting, unsigned cores) {
  return setting_within(setting, 1, MAX_THREADS, static_cast<int>(std::clamp(cores, 1u, 4u)));
}

int sikou_skill_level(const char* setting) {
  return setting_within(setting, 0, MAX_SKILL_LEVEL, MAX_SKILL_LEVEL);
}

namespace {

// Whether `setting` is the word "classical" in any case, as the game's other words are.
bool names_classical(const char* setting) {
  const std::string_view word = CLASSICAL;
  if (std::strlen(setting) != word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(setting[i])) != word[i]) return false;
  return true;
}

}  // namespace

std::string sikou_configure(Engine& engine, Options options, const char* setting) {
  const bool given = setting != nullptr && *setting != '\0';
  options.eval_file = !given                     ? default_eval_file()
                      : names_classical(setting) ? std::string(CLASSICAL)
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
  static Engine engine;
  static const bool configured = [] {
    Options options;
    options.threads = sikou_thread_count(std::getenv("TAVIKORUN_THREADS"), std::thread::hardware_concurrency());
    options.skill_level = sikou_skill_level(std::getenv("TAVIKORUN_LEVEL"));
    // The console game knows no declaration: the library plays to mate.
    options.entering_king = EnteringKingRule::none;
    const std::string refused = sikou_configure(engine, options, std::getenv("TAVIKORUN_EVALFILE"));
    if (!refused.empty()) std::fprintf(stderr, "tavikorun: %s\n", refused.c_str());
    return refused.empty();
  }();
  (void)configured;
  return engine;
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
