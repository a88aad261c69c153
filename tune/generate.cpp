#include "tune/generate.h"

#include <cstdlib>
#include <cstring>

#include "engine/attacks.h"
#include "engine/eval/eval.h"
#include "engine/game_state.h"
#include "engine/movegen.h"
#include "tune/tuning.h"

namespace tune {

namespace {

// A side ahead by this much for this many searched plies in a row has won.
constexpr int ADJUDICATION_SCORE = 2500;
constexpr int ADJUDICATION_PLIES = 8;

}  // namespace

std::string data_folder() {
  if (const char* dir = std::getenv("TAVIKORUN_DATA"); dir != nullptr && *dir != '\0') return dir;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache != '\0')
    return std::string(cache) + "/tavikorun/data";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && *home != '\0' ? home : ".") + "/.cache/tavikorun/data";
}

Rejection rejection(engine::Board& b, int score, int mate_plies, engine::MoveWord best, const Filter& filter) {
  if (engine::in_check(b)) return Rejection::in_check;
  if (mate_plies != 0) return Rejection::mate_score;
  if (std::abs(score) > filter.score_limit) return Rejection::large_score;
  if (!engine::move_is_drop(best) && b.sq[engine::move_to(best)] != 0) return Rejection::capture_move;
  const int stand = engine::evaluate(b);
  if (std::abs(quiet_score(b, -32001, 32001) - stand) > filter.quiet_margin) return Rejection::not_quiet;
  return Rejection::none;
}

bool play_game(engine::Engine& engine, const GenerationSettings& settings, std::mt19937_64& rng,
               engine::Control& control, std::vector<TrainingPosition>& out) {
  static thread_local engine::MoveList legal;
  for (;;) {  // until an opening is balanced
    engine.new_game();
    engine::Game game;
    std::memcpy(game.start, initial_position, sizeof(Position));
    engine::Board b;
    engine::set_board(b, game.start, SENTE);
    std::vector<std::uint64_t> keys{b.key};
    std::vector<TrainingPosition> kept;
    const int random_plies = settings.random_plies_min +
                             static_cast<int>(rng() % static_cast<unsigned>(settings.random_plies_max - settings.random_plies_min + 1));
    int streak = 0, leader = -1;
    int winner = -1;  // -1: a draw
    bool opening = true;
    for (int ply = 0;; ++ply) {
      if (control.stop.load()) return false;
      if (ply >= settings.max_plies) break;
      engine::generate_legal(b, legal);
      if (legal.count == 0) {
        winner = b.side ^ 1;
        break;
      }
      engine::MoveWord m;
      if (ply < random_plies) {
        m = legal.moves[rng() % static_cast<unsigned>(legal.count)];
      } else {
        engine::Limits limits;
        limits.nodes = settings.nodes;
        limits.depth = settings.nodes > 0 ? 0 : settings.depth;
        const engine::Result r = engine.search(game, limits, control, nullptr);
        if (control.stop.load()) return false;  // cut short: no move to learn from
        if (opening && (r.mate_plies != 0 || std::abs(r.score_cp) > settings.opening_window)) break;
        opening = false;
        if (r.declare) {
          winner = b.side;
          break;
        }
        if (r.resign) {
          winner = b.side ^ 1;
          break;
        }
        m = engine::from_engine_move(b, r.best);
        if (rejection(b, r.score_cp, r.mate_plies, m, settings.filter) == Rejection::none) {
          TrainingPosition p;
          engine::to_position(b, p.position);
          p.side = b.side;
          p.score = r.score_cp;
          p.move = r.best;
          p.ply = ply;
          kept.push_back(p);
        }
        const int ahead = r.mate_plies > 0 || r.score_cp >= ADJUDICATION_SCORE    ? b.side
                          : r.mate_plies < 0 || r.score_cp <= -ADJUDICATION_SCORE ? (b.side ^ 1)
                                                                                   : -1;
        streak = ahead >= 0 && ahead == leader ? streak + 1 : ahead >= 0 ? 1 : 0;
        leader = ahead;
        if (streak >= ADJUDICATION_PLIES) {
          winner = leader;
          break;
        }
      }
      engine::Undo u;
      engine::make_move(b, m, u);
      game.moves.push_back(engine::to_engine_move(m));
      int seen = 0;
      for (std::uint64_t k : keys) seen += k == b.key;
      keys.push_back(b.key);
      if (seen >= 3) break;  // the fourth time: a draw (perpetual check is left to the search to avoid)
    }
    if (opening) continue;
    for (TrainingPosition& p : kept) {
      p.result = winner < 0 ? 0 : winner == p.side ? 1 : -1;
      out.push_back(p);
    }
    return true;
  }
}

}  // namespace tune
