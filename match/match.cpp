/*
 * Runs the match. run_match starts worker threads that take game numbers from a shared list and
 * play them through play_game, each with two players of its own. play_game lets a Referee keep the
 * position, asks the side to move for an answer within the Turn that turn_for makes, and turns the
 * outcome into a GameResult. The results file is also the match's memory: finished games found
 * there are not played again. Results are written and counted under one lock, and an SPRT verdict
 * raises a flag that stops the other games.
 */
#include "match/match.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <sys/resource.h>
#include <thread>

#include "match/kif.h"
#include "rules/position.h"

namespace match {

// Each line is played through on a Referee while it is read, so a bad move is reported with its
// line number before a game starts. On failure the openings read so far stay in the vector.
bool read_openings(const std::string& path, std::vector<Opening>& openings, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    Opening o;
    // w is not empty here, so the line has a character that is not blank and the search finds it.
    o.text = line.substr(line.find_first_not_of(" \t"));
    while (!o.text.empty() && (o.text.back() == ' ' || o.text.back() == '\r')) o.text.pop_back();
    std::size_t i = 0;
    if (w[0] == "startpos") {
      i = 1;
    } else if (w[0] == "sfen") {
      if (w.size() < 4) {
        error = path + ":" + std::to_string(number) + ": an SFEN has at least three fields";
        return false;
      }
      o.position = w[1] + " " + w[2] + " " + w[3];
      i = 4;
      // The fourth SFEN field, the move number, may be left out: in "sfen B S H moves 7g7f" the
      // word after H is "moves" and does not join the position.
      if (i < w.size() && w[i] != "moves") o.position += " " + w[i++];
    }
    // The word is optional after startpos too, and a line of bare moves keeps the default
    // position, so "7g7f" and "startpos moves 7g7f" mean the same.
    if (i < w.size() && w[i] == "moves") ++i;
    o.moves.assign(w.begin() + static_cast<long>(i), w.end());
    Referee check;
    std::string why;
    if (!check.setup(o.position, why)) {
      error = path + ":" + std::to_string(number) + ": " + why;
      return false;
    }
    for (const std::string& m : o.moves) {
      if (!check.play_opening_move(m, why)) {
        error = path + ":" + std::to_string(number) + ": " + why;
        return false;
      }
    }
    openings.push_back(std::move(o));
  }
  if (openings.empty()) {
    error = path + " holds no opening";
    return false;
  }
  return true;
}

// limit_ms is what the referee side holds against the player, margin included; the go command
// tells the engine the time without the margin. wait_ms is how long to wait for an answer at all.
Turn turn_for(const TimeControl& time, long long margin_ms, const long long clock[2], int side) {
  Turn t;
  // Rounds to the nearest second but gives at least 1: 400 ms would otherwise become 0.
  const auto whole_seconds = [](long long ms) { return static_cast<int>(std::max(1LL, (ms + 500) / 1000)); };
  switch (time.kind) {
    case TimeControl::Kind::byoyomi:
      t.go = "go btime 0 wtime 0 byoyomi " + std::to_string(time.byoyomi_ms);
      t.limit_ms = time.byoyomi_ms + margin_ms;
      t.gnushogi_seconds = whole_seconds(time.byoyomi_ms);
      break;
    case TimeControl::Kind::movetime:
      t.go = "go movetime " + std::to_string(time.movetime_ms);
      t.limit_ms = time.movetime_ms + margin_ms;
      t.gnushogi_seconds = whole_seconds(time.movetime_ms);
      break;
    case TimeControl::Kind::nodes:
      t.go = "go nodes " + std::to_string(time.nodes);
      // Nodes set no time limit. A negative value keeps play_game from calling a move late, and
      // wait_ms falls back to no_answer_ms.
      t.limit_ms = -1;
      t.gnushogi_seconds = 1;
      break;
    case TimeControl::Kind::clock: {
      t.go = "go btime " + std::to_string(clock[SENTE]) + " wtime " + std::to_string(clock[GOTE]);
      if (time.inc_ms > 0) t.go += " binc " + std::to_string(time.inc_ms) + " winc " + std::to_string(time.inc_ms);
      if (time.byoyomi_ms > 0) t.go += " byoyomi " + std::to_string(time.byoyomi_ms);
      // The increment is left out because it is added after the move. With 60000 ms left, an
      // increment of 1000 and a margin of 100, the limit is 60100.
      t.limit_ms = clock[side] + time.byoyomi_ms + margin_ms;
      // Plans for 40 more moves: 60000 / 40 + 1000 = 2500 ms, which rounds to 3 seconds.
      t.gnushogi_seconds = whole_seconds(clock[side] / 40 + time.inc_ms + time.byoyomi_ms);
      break;
    }
  }
  t.wait_ms = t.limit_ms >= 0 ? t.limit_ms : time.no_answer_ms;
  return t;
}

// Time used beyond the clock came out of the byoyomi or the margin and is not carried over: 3000
// ms left and 5000 used gives 0, not -2000. Other kinds of time control leave the clock as it is.
long long clock_after(const TimeControl& time, long long clock, long long ms) {
  if (time.kind != TimeControl::Kind::clock) return clock;
  // The increment comes after the move, as on a game clock.
  return std::max(0LL, clock - ms) + time.inc_ms;
}

namespace {

// Used where the settings hold a negative margin; a margin of 0 given by the user is kept.
long long default_margin(const TimeControl& time, bool gnushogi) {
  if (gnushogi) return 9000;  // it stops only after a whole iteration
  return time.kind == TimeControl::Kind::clock ? 100 : 1000;
}

// Null when logs are off or the file cannot be opened. The letter names the engine, A or B, not
// the side it plays. The caller closes the file.
std::FILE* open_log(const MatchSettings& s, int number, char who) {
  if (s.log_dir.empty()) return nullptr;
  char name[32];
  std::snprintf(name, sizeof name, "game%03d-%c.log", number, who);
  return std::fopen((std::filesystem::path(s.log_dir) / name).c_str(), "w");
}

}  // namespace

// There are two ways out of a game. An Ending means it was decided, and finish then fills in the
// result. A reason set without an Ending (bad opening, engine failed, stopped) leaves the result
// "*", which is not scored.
GameResult play_game(const MatchSettings& s, int number, const Opening& opening, Player& a, Player& b,
                     const std::atomic<bool>& stopping) {
  GameResult g;
  g.game = number;
  g.a_is_sente = number % 2 == 1;
  g.sente = g.a_is_sente ? s.a.name : s.b.name;
  g.gote = g.a_is_sente ? s.b.name : s.a.name;
  g.opening_text = opening.text;
  g.result.assign(1, '*');
  Referee referee;
  std::string error;
  if (!referee.setup(opening.position, error)) {
    g.reason = "bad opening";
    g.detail = error;
    return g;
  }
  for (const std::string& m : opening.moves) {
    if (!referee.play_opening_move(m, error)) {
      g.reason = "bad opening";
      g.detail = error;
      return g;
    }
  }
  g.start_sfen = referee.start_sfen();
  // Just the opening has been played at this point, so this is the number of moves the engines did
  // not choose. kif_text uses it to line the times up with the moves.
  g.opening_plies = referee.moves_played();
  Player* by_side[2] = {g.a_is_sente ? &a : &b, g.a_is_sente ? &b : &a};
  const bool gnushogi_side[2] = {g.a_is_sente ? s.a.gnushogi : s.b.gnushogi,
                                 g.a_is_sente ? s.b.gnushogi : s.a.gnushogi};
  long long margin[2];
  for (int side = 0; side < 2; ++side) {
    // Maps a side to the engine's place in margin_ms, 0 for A and 1 for B. In game 2 A is gote, so
    // sente gives true == false and picks 1.
    const int who = (side == SENTE) == g.a_is_sente ? 0 : 1;
    margin[side] = s.margin_ms[who] >= 0 ? s.margin_ms[who] : default_margin(s.time, gnushogi_side[side]);
  }
  std::FILE* logs[2] = {open_log(s, number, g.a_is_sente ? 'A' : 'B'), open_log(s, number, g.a_is_sente ? 'B' : 'A')};
  for (int side = 0; side < 2; ++side) by_side[side]->set_log(logs[side]);
  const auto finish = [&](const Ending& e) {
    g.reason = e.reason;
    g.detail = e.detail;
    if (e.winner == DRAW) {
      g.result = "1/2-1/2";
    } else {
      g.result = e.winner == SENTE ? "1-0" : "0-1";
      g.winner = (e.winner == SENTE) == g.a_is_sente ? "A" : "B";
    }
    // Each player hears the result from its own side: 1 for a win, -1 for a loss, 0 for a draw.
    for (int side = 0; side < 2; ++side)
      by_side[side]->game_over(e.winner == DRAW ? 0 : e.winner == side ? 1 : -1);
  };

  std::optional<Ending> ending;
  // An engine that does not start is not given a loss: no Ending is set, so the game stays open
  // for a rerun.
  for (int side = 0; side < 2 && g.reason.empty(); ++side) {
    if (!by_side[side]->ready(error) || !by_side[side]->new_game(error)) {
      g.reason = "engine failed";
      g.detail = error;
    }
  }
  long long clock[2] = {s.time.time_ms, s.time.time_ms};
  const std::string side_name[2] = {"sente", "gote"};
  while (g.reason.empty()) {
    // Looked at between moves, so a move being thought about is finished first.
    if (stopping.load()) {
      g.reason = "stopped";
      break;
    }
    // The opening's moves count towards the limit: with max_plies 320 and 10 opening plies the
    // engines play at most 310.
    if (referee.moves_played() >= s.max_plies) {
      ending = Ending{DRAW, "max plies", std::to_string(s.max_plies)};
      break;
    }
    ending = referee.before_turn();
    if (ending) break;
    const int side = referee.side_to_move();
    const Turn turn = turn_for(s.time, margin[side], clock, side);
    const Answer answer = by_side[side]->think(referee, turn);
    // Stored before the answer is judged, so the time of a late or bad answer is kept even though
    // no move goes with it.
    g.times.push_back(answer.ms);
    g.scores.push_back(answer.score);
    const bool late = turn.limit_ms >= 0 && answer.ms > turn.limit_ms;
    // Lateness outweighs what the answer says, so a resignation or a win claim after the limit is
    // still a loss on time. A crash keeps its own reason.
    if (answer.kind == Answer::Kind::timeout || (late && answer.kind != Answer::Kind::crash)) {
      if (turn.limit_ms >= 0) {
        ending = Ending{1 - side, "time forfeit",
                        std::to_string(answer.ms) + " ms of " + std::to_string(turn.limit_ms) + " allowed"};
      } else {
        ending = Ending{1 - side, "no answer", "in " + std::to_string(turn.wait_ms) + " ms"};
      }
      break;
    }
    if (answer.kind == Answer::Kind::crash) {
      ending = Ending{1 - side, "crash", ""};
      break;
    }
    if (answer.kind == Answer::Kind::error) {
      // From another start position the fault is put down to gnushogi not being able to play it,
      // so the game is left unscored instead of lost.
      if (gnushogi_side[side] && !referee.from_start_position()) {
        g.reason = "engine failed";
        g.detail = answer.error;
        break;
      }
      ending = Ending{1 - side, "bad answer", answer.error};
      break;
    }
    if (answer.kind == Answer::Kind::resign) {
      ending = Ending{1 - side, "resignation", ""};
      break;
    }
    if (answer.kind == Answer::Kind::win) {
      // The engine merely claims the win; the referee settles the outcome.
      ending = referee.declare();
      break;
    }
    clock[side] = clock_after(s.time, clock[side], answer.ms);
    ending = referee.play(answer.move);
    if (ending) break;
  }
  // Must come before the logs are taken away, so that they are still attached when game_over is
  // called.
  if (ending) finish(*ending);
  g.moves = referee.moves();
  for (int side = 0; side < 2; ++side) {
    // The players outlive the game, so they must let go of the log before it is closed.
    by_side[side]->set_log(nullptr);
    if (logs[side]) std::fclose(logs[side]);
  }
  if (!s.kif_dir.empty() && ending) write_kif(s.kif_dir, g);
  return g;
}

// The map holds A's half points by game number. Games 2k-1 and 2k form a pair on one opening, and
// a pair counts once both are there: 2 points in game 3 and 1 in game 4 add one to pairs[3].
// Counting anew from the map makes the order in which games finish irrelevant.
Totals totals_of(const std::map<int, int>& finished) {
  Totals t;
  for (const auto& [game, points] : finished) {
    if (points == 2) ++t.tally.wins;
    if (points == 1) ++t.tally.draws;
    if (points == 0) ++t.tally.losses;
    if (game % 2 == 0) {
      const auto first = finished.find(game - 1);
      if (first != finished.end()) ++t.pairs[static_cast<std::size_t>(first->second + points)];
    }
  }
  return t;
}

namespace {

std::string fixed(double x, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, x);
  return text;
}

std::string standing(const Totals& t) {
  char text[160];
  std::snprintf(text, sizeof text, "+%d -%d =%d score %.1f%% elo %s (%d games)", t.tally.wins, t.tally.losses,
                t.tally.draws, 100 * t.tally.score(), elo_text(estimate_elo(t.tally)).c_str(), t.tally.games());
  return text;
}

}  // namespace

int run_match(const MatchSettings& s) {
  std::map<int, int> finished = read_finished(s.out);
  {
    // A line cut short by a stopped run must not swallow the next one.
    std::ifstream in(s.out, std::ios::binary | std::ios::ate);
    bool cut = false;
    // A missing or empty file has no last byte to look at and needs no newline.
    if (in && in.tellg() > 0) {
      in.seekg(-1, std::ios::end);
      cut = in.get() != '\n';
    }
    if (cut) std::ofstream(s.out, std::ios::app) << '\n';
  }
  std::ofstream out(s.out, std::ios::app);
  if (!out) {
    std::cerr << "tavikorun-match: cannot write " << s.out << "\n";
    return 2;
  }
  if (!s.kif_dir.empty()) std::filesystem::create_directories(s.kif_dir);
  if (!s.log_dir.empty()) std::filesystem::create_directories(s.log_dir);

  std::vector<int> todo;
  for (int g = 1; g <= s.games; ++g)
    if (!finished.count(g)) todo.push_back(g);
  const SprtBounds bounds = sprt_bounds(s.alpha, s.beta);
  std::mutex lock;
  std::size_t next = 0;
  std::atomic<bool> stopping{false};
  std::string verdict;
  double llr = 0;
  int unfinished = 0;
  // Writes llr and verdict, which the workers share, so a worker must hold the lock when it calls
  // this. A verdict is not cleared if a game that was just ending moves the ratio back inside the
  // bounds.
  const auto sprt_check = [&](const Totals& t) {
    if (!s.sprt) return;
    llr = sprt_llr(t.pairs, s.sprt->first, s.sprt->second);
    if (llr >= bounds.upper) verdict = "H1 accepted";
    if (llr <= bounds.lower) verdict = "H0 accepted";
    if (!verdict.empty()) stopping = true;
  };
  const auto llr_text = [&] {
    return "llr " + fixed(llr, 2) + " (bounds " + fixed(bounds.lower, 2) + ", " + fixed(bounds.upper, 2) + ")";
  };
  // The games of an earlier run may already decide the test, and then the workers take no game.
  sprt_check(totals_of(finished));
  if (!s.quiet && !finished.empty())
    std::cout << finished.size() << " games already in " << s.out << ", " << todo.size() << " to play" << std::endl;

  const auto worker = [&] {
    // Made once per worker and reused from game to game, so play_game has to start each game with
    // new_game.
    auto a = make_player(s.a);
    auto b = make_player(s.b);
    for (;;) {
      int number;
      {
        std::lock_guard guard(lock);
        if (stopping || next >= todo.size()) break;
        number = todo[next++];
      }
      // Games 1 and 2 share opening 0, games 3 and 4 opening 1, and the list starts over at its
      // end: with 5 openings game 11 gets 5 % 5 = 0. play_game swaps the sides between the two
      // games of a pair.
      const std::size_t opening = static_cast<std::size_t>((number - 1) / 2) % s.openings.size();
      // Played without the lock, or the workers would wait for one another.
      GameResult g = play_game(s, number, s.openings[opening], *a, *b, stopping);
      g.opening = static_cast<int>(opening) + 1;
      // A game broken off by the verdict is neither written nor counted.
      if (g.reason == "stopped") break;
      // Held to the end of the loop body: it guards the file, the totals, the verdict and the
      // printed lines. The endl after each result flushes it, so a match that is killed keeps the
      // games it had written.
      std::lock_guard guard(lock);
      out << to_json(g) << std::endl;
      if (g.result == "*") {
        // Not counted, and a rerun plays it again; said even when quiet, since
        // an engine that cannot start leaves a match with no games at all.
        ++unfinished;
        std::cerr << "game " << number << " not played to an end: " << g.reason
                  << (g.detail.empty() ? "" : ": " + g.detail) << std::endl;
      }
      const int points = g.a_half_points();
      if (points >= 0) finished[number] = points;
      const Totals t = totals_of(finished);
      sprt_check(t);
      if (!s.quiet) {
        std::cout << "game " << number << " " << g.sente << " - " << g.gote << " " << g.result << " (" << g.reason
                  << (g.detail.empty() ? "" : ": " + g.detail) << ", " << g.moves.size() << " plies) | "
                  << standing(t);
        if (s.sprt) std::cout << " " << llr_text();
        std::cout << std::endl;
      }
    }
    a->stop();
    b->stop();
  };
  std::vector<std::thread> threads;
  for (int k = 0; k < std::max(1, s.concurrency); ++k) threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();

  // The workers have been joined, so the shared state is read without the lock from here on.
  const Totals t = totals_of(finished);
  std::string last = s.a.name + " vs " + s.b.name + ": ";
  if (s.sprt) {
    last += (verdict.empty() ? std::string("no verdict") : verdict) + ", " + llr_text() + ", " +
            std::to_string(t.pairs[0] + t.pairs[1] + t.pairs[2] + t.pairs[3] + t.pairs[4]) + " pairs [" +
            std::to_string(t.pairs[0]) + " " + std::to_string(t.pairs[1]) + " " + std::to_string(t.pairs[2]) + " " +
            std::to_string(t.pairs[3]) + " " + std::to_string(t.pairs[4]) + "], ";
  }
  last += standing(t);
  out << "{\"summary\":" << json_string(last) << "}" << std::endl;
  if (!s.quiet) {
    // The runner's own cost, its engines' not included.
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const double cpu = static_cast<double>(self.ru_utime.tv_sec + self.ru_stime.tv_sec) +
                       (self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6;
    const std::size_t played = std::min(next, todo.size());
    std::cerr << "runner CPU " << fixed(cpu, 3) << " s for " << played << " games played ("
              << fixed(played ? 1000 * cpu / static_cast<double>(played) : 0, 1) << " ms a game)" << std::endl;
  }
  std::cout << last << std::endl;
  // Games read from an earlier run count here as well, so one scored game in the file is enough
  // for status 0.
  return unfinished > 0 && t.tally.games() == 0 ? 1 : 0;
}

}  // namespace match
