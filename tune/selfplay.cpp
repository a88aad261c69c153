// Self-play games for tuning, one JSON line a game in the match tool's format:
//   tune-selfplay --games N [--nodes N] [--seed S] [--random-plies N] [--max-plies N]
// Both sides are the engine core searching a fixed number of nodes; each of the
// first random plies is, with even odds, a random legal move that loses no
// material by exchange, so that seeds give different games. Each searched
// move's score goes with the game ("scores"), for labels that mix it in.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/attacks.h"
#include "engine/board.h"
#include "engine/engine.h"
#include "engine/game_state.h"
#include "engine/movegen.h"
#include "rules/notation.h"
#include "tune/arguments.h"
#include "tune/tuning.h"

namespace {

struct Settings {
  int games = 10;
  std::int64_t nodes = 10000;
  std::uint64_t seed = 1;
  int random_plies = 8;
  int max_plies = 320;
};

// A won position for this many plies in a row ends the game early.
constexpr int ADJUDICATION_SCORE = 2500;
constexpr int ADJUDICATION_PLIES = 8;

tune::GameRecord play_game(engine::Engine& engine, const Settings& settings, std::mt19937_64& rng) {
  engine.new_game();
  engine::Game game;
  std::memcpy(game.start, initial_position, sizeof(Position));
  engine::Board b;
  engine::set_board(b, game.start, SENTE);
  tune::GameRecord record;
  std::vector<std::uint64_t> keys{b.key};
  int winning_streak = 0, last_winner = -1;
  static engine::MoveList legal;
  auto finish = [&](const char* result, const char* reason) {
    record.result = result;
    record.reason = reason;
    return record;
  };
  auto win_for = [&](int side, const char* reason) { return finish(side == SENTE ? "1-0" : "0-1", reason); };
  for (int ply = 0;; ++ply) {
    if (ply >= settings.max_plies) return finish("1/2-1/2", "max-plies");
    engine::generate_legal(b, legal);
    if (legal.count == 0) return win_for(b.side ^ 1, "checkmate");
    engine::MoveWord m = engine::NO_MOVE;
    int searched_score = tune::NO_SCORE;
    if (ply < settings.random_plies && rng() % 2 == 0) {
      std::vector<engine::MoveWord> safe;
      for (int i = 0; i < legal.count; ++i)
        if (engine::see(b, legal.moves[i]) >= 0) safe.push_back(legal.moves[i]);
      if (!safe.empty()) m = safe[rng() % safe.size()];
    }
    if (m == engine::NO_MOVE) {
      engine::Limits limits;
      limits.nodes = settings.nodes;
      engine::Control control;
      const engine::Result result = engine.search(game, limits, control, nullptr);
      if (result.resign) return win_for(b.side ^ 1, "resign");
      m = engine::from_engine_move(b, result.best);
      const int score = result.mate_plies != 0 ? (result.mate_plies > 0 ? 30000 : -30000) : result.score_cp;
      searched_score = score;
      const int leader = score >= ADJUDICATION_SCORE    ? b.side
                         : score <= -ADJUDICATION_SCORE ? (b.side ^ 1)
                                                        : -1;
      winning_streak = leader >= 0 && leader == last_winner ? winning_streak + 1 : leader >= 0 ? 1 : 0;
      last_winner = leader;
      if (winning_streak >= ADJUDICATION_PLIES) return win_for(leader, "adjudication");
    }
    engine::Undo u;
    engine::make_move(b, m, u);
    const engine::Move move = engine::to_engine_move(m);
    game.moves.push_back(move);
    char text[USI_MOVE_MAX];
    format_usi_move(move.from, move.to, move.promote, text);
    record.moves.emplace_back(text);
    record.scores.push_back(searched_score);
    int seen = 0;
    for (std::uint64_t k : keys) seen += k == b.key;
    keys.push_back(b.key);
    if (seen >= 3) return finish("1/2-1/2", "repetition");
  }
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  const auto usage = [] {
    std::cerr << "usage: tune-selfplay --games N [--nodes N] [--seed S] [--random-plies N] [--max-plies N]\n";
    return 2;
  };
  for (int i = 1; i < argc; i += 2) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) {
      std::cerr << "tune-selfplay: " << arg << " needs a value\n";
      return usage();
    }
    const char* value = argv[i + 1];
    std::string wrong;
    std::int64_t v = 0;
    if (arg == "--games") {
      if ((wrong = tune::whole_argument<std::int64_t>(arg, value, 0, 1'000'000'000, v)).empty())
        settings.games = static_cast<int>(v);
    } else if (arg == "--nodes") {  // 0 would be a search without end
      if ((wrong = tune::whole_argument<std::int64_t>(arg, value, 1, std::int64_t{1} << 40, v)).empty())
        settings.nodes = v;
    } else if (arg == "--seed") {
      wrong = tune::whole_argument<std::uint64_t>(arg, value, 0, UINT64_MAX, settings.seed);
    } else if (arg == "--random-plies") {
      if ((wrong = tune::whole_argument<std::int64_t>(arg, value, 0, 1000, v)).empty())
        settings.random_plies = static_cast<int>(v);
    } else if (arg == "--max-plies") {
      if ((wrong = tune::whole_argument<std::int64_t>(arg, value, 1, 100'000, v)).empty())
        settings.max_plies = static_cast<int>(v);
    } else {
      std::cerr << "tune-selfplay: unknown option " << arg << '\n';
      return 2;
    }
    if (!wrong.empty()) {
      std::cerr << "tune-selfplay: " << wrong << '\n';
      return usage();
    }
  }
  engine::Engine engine;
  std::mt19937_64 rng(settings.seed);
  for (int g = 0; g < settings.games; ++g)
    std::cout << tune::to_json_line(play_game(engine, settings, rng)) << std::endl;
  return 0;
}
