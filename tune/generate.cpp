/*
 * Produces labelled training positions from two sources: games the engine plays against itself,
 * and games read from text lines and searched again. Both paths keep an engine::Game for the
 * search and an engine::Board for move generation and the filter, so each move must be applied to
 * both. Positions that pass rejection() gather in a local list and reach the caller's vector only
 * when the whole game is through, which is why a raised stop adds nothing.
 */
#include "tune/generate.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "engine/attacks.h"
#include "engine/eval/eval.h"
#include "engine/game_state.h"
#include "engine/movegen.h"
#include "rules/notation.h"
#include "tune/tuning.h"

namespace tune {

namespace {

// A side ahead by this much for this many searched plies in a row has won.
constexpr int ADJUDICATION_SCORE = 2500;
constexpr int ADJUDICATION_PLIES = 8;

}  // namespace

// A variable set to the empty string counts as unset. Without HOME the path is relative to the
// working directory: ./.cache/tavikorun/data.
std::string data_folder() {
  if (const char* dir = std::getenv("TAVIKORUN_DATA"); dir != nullptr && *dir != '\0') return dir;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache != '\0')
    return std::string(cache) + "/tavikorun/data";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && *home != '\0' ? home : ".") + "/.cache/tavikorun/data";
}

// The first test that fails names the reason; the evaluation and capture search run only for
// positions that pass the others. `best` must belong to `b` before it is played, as its target
// square is read there. Limits are inclusive: with score_limit 3000, a score of 3000 passes and
// 3001 does not.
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
  // One buffer per thread, refilled by generate_legal at each ply, so games on different threads
  // don't overwrite each other's lists.
  static thread_local engine::MoveList legal;
  for (;;) {  // until an opening is balanced
    engine.new_game();
    engine::Game game;
    std::memcpy(game.start, initial_position, sizeof(Position));
    engine::Board b;
    engine::set_board(b, game.start, SENTE);
    std::vector<std::uint64_t> keys{b.key};
    std::vector<TrainingPosition> kept;
    // Both ends are included: 4 and 12 give rng() % 9, so 0 to 8 is added to 4. The maximum must
    // not be below the minimum, or the divisor can become 0.
    const int random_plies = settings.random_plies_min +
                             static_cast<int>(rng() % static_cast<unsigned>(settings.random_plies_max - settings.random_plies_min + 1));
    int streak = 0, leader = -1;
    int winner = -1;  // -1: a draw
    // Stays true until a first search accepts the opening. Any earlier end (mate, repetition,
    // max_plies) throws the attempt away, so max_plies must exceed random_plies_min for a game to
    // come out.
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
        // The score is the mover's view, so it is turned into a side before plies are compared:
        // sente at +2600 and then gote at -2600 both name sente.
        const int ahead = r.mate_plies > 0 || r.score_cp >= ADJUDICATION_SCORE    ? b.side
                          : r.mate_plies < 0 || r.score_cp <= -ADJUDICATION_SCORE ? (b.side ^ 1)
                                                                                   : -1;
        // The same leader extends the streak, a new one restarts it at 1, and an undecided ply
        // clears it to 0.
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
      // Counted before the new key is added, otherwise the position would count itself and the
      // game would end one occurrence early.
      int seen = 0;
      for (std::uint64_t k : keys) seen += k == b.key;
      keys.push_back(b.key);
      if (seen >= 3) break;  // the fourth time: a draw (perpetual check is left to the search to avoid)
    }
    if (opening) continue;
    for (TrainingPosition& p : kept) {
      // The result is from the view of the side to move in that position: after a sente win,
      // sente's positions get 1 and gote's -1.
      p.result = winner < 0 ? 0 : winner == p.side ? 1 : -1;
      out.push_back(p);
    }
    return true;
  }
}

// Builds the game in a local `g`, so `out` is untouched on failure.
bool parse_given_game(std::string_view line, GivenGame& out, std::string& error) {
  std::istringstream in{std::string(line)};
  std::string winner, skip, board, side, hands, number, word;
  if (!(in >> winner >> skip >> board >> side >> hands >> number >> word) || word != "moves") {
    error = "not WINNER SKIP SFEN moves ...";
    return false;
  }
  GivenGame g;
  if (winner == "sente")
    g.winner = SENTE;
  else if (winner == "gote")
    g.winner = GOTE;
  else if (winner != "draw") {
    error = "winner '" + winner + "' is not sente, gote or draw";
    return false;
  }
  // At most four digits, so std::stoi below can neither throw nor overflow; signs are refused too.
  if (skip.empty() || skip.size() > 4 || skip.find_first_not_of("0123456789") != std::string::npos) {
    error = "plies to skip '" + skip + "' is not a number";
    return false;
  }
  g.skip_plies = std::stoi(skip);
  int move_number = 0;
  const ParseStatus status =
      parse_sfen(board + " " + side + " " + hands + " " + number, g.start, g.side, move_number);
  if (status != PARSE_OK) {
    error = std::string("bad start: ") + parse_status_text(status);
    return false;
  }
  engine::Board b;
  engine::set_board(b, g.start, g.side);
  static thread_local engine::MoveList legal;
  while (in >> word) {
    engine::Move m;
    if (parse_usi_move(word, m.from, m.to, m.promote) != PARSE_OK) {
      error = "bad move '" + word + "'";
      return false;
    }
    // Converted against the board before the move, then matched with the legal moves by equal
    // MoveWord; only a match is played, which keeps `b` valid for the next word.
    const engine::MoveWord w = engine::from_engine_move(b, m);
    engine::generate_legal(b, legal);
    bool found = false;
    for (int i = 0; i < legal.count && !found; ++i) found = legal.moves[i] == w;
    if (!found) {
      error = "move " + std::to_string(g.moves.size() + 1) + " '" + word + "' is not legal there";
      return false;
    }
    engine::Undo u;
    engine::make_move(b, w, u);
    g.moves.push_back(m);
  }
  out = std::move(g);
  return true;
}

bool score_given_game(engine::Engine& engine, const GenerationSettings& settings, const GivenGame& given,
                      engine::Control& control, std::vector<TrainingPosition>& out) {
  engine.new_game();
  engine::Game game;
  std::memcpy(game.start, given.start, sizeof(Position));
  game.start_ply = given.side;
  engine::Board b;
  engine::set_board(b, given.start, given.side);
  std::vector<TrainingPosition> kept;
  // Runs one past the last move, so the final position is searched too: 12 moves with 10 skipped
  // give plies 10, 11 and 12. A skip beyond the end keeps nothing and still returns true.
  for (std::size_t ply = 0; ply <= given.moves.size(); ++ply) {
    if (control.stop.load()) return false;
    if (ply >= static_cast<std::size_t>(given.skip_plies)) {
      engine::Limits limits;
      limits.nodes = settings.nodes;
      limits.depth = settings.nodes > 0 ? 0 : settings.depth;
      const engine::Result r = engine.search(game, limits, control, nullptr);
      if (control.stop.load()) return false;
      // Without a target square there is no move to store or filter. Declaring or resigning does
      // not end the loop here, since the given moves decide how the game goes on.
      if (r.best.to != 0) {
        const engine::MoveWord m = engine::from_engine_move(b, r.best);
        if (rejection(b, r.score_cp, r.mate_plies, m, settings.filter) == Rejection::none) {
          TrainingPosition p;
          engine::to_position(b, p.position);
          p.side = b.side;
          p.score = r.score_cp;
          p.move = r.best;
          p.ply = static_cast<int>(ply);
          p.result = given.winner < 0 ? 0 : given.winner == b.side ? 1 : -1;
          kept.push_back(p);
        }
      }
    }
    if (ply == given.moves.size()) break;
    engine::Undo u;
    // Legality is not checked again: the moves must come from a game that parse_given_game
    // accepted.
    engine::make_move(b, engine::from_engine_move(b, given.moves[ply]), u);
    game.moves.push_back(given.moves[ply]);
  }
  out.insert(out.end(), kept.begin(), kept.end());
  return true;
}

}  // namespace tune
