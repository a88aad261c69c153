// A match between two engines: its settings, the games, and the running totals.
#pragma once
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "match/players.h"
#include "match/referee.h"
#include "match/results.h"
#include "match/stats.h"

namespace match {

struct TimeControl {
  enum class Kind { byoyomi, movetime, nodes, clock } kind = Kind::byoyomi;
  long long byoyomi_ms = 1000;  // with Kind::clock: the byoyomi once the clock is spent (0: none)
  long long movetime_ms = 0;
  long long nodes = 0;
  long long time_ms = 0, inc_ms = 0;  // Kind::clock
  long long no_answer_ms = 60000;     // the wait for a move when no clock limits it
};

struct Opening {
  std::string position = "startpos";  // or an SFEN
  std::vector<std::string> moves;
  std::string text;  // the line as given
};

// One opening a line: USI moves from the start position, or
// "sfen SFEN [moves ...]"; empty lines and lines from '#' are passed over.
// False with `error` naming the line when one is not a legal opening.
bool read_openings(const std::string& path, std::vector<Opening>& openings, std::string& error);

struct MatchSettings {
  EngineSetup a, b;
  long long margin_ms[2] = {-1, -1};  // A's and B's allowance; < 0: the default for the time control
  TimeControl time;
  std::vector<Opening> openings;
  std::string openings_name;
  int games = 0;
  int concurrency = 1;
  int max_plies = 320;
  std::string out;      // results file
  std::string kif_dir;  // empty: no KIF records
  std::string log_dir;  // empty: no logs
  bool quiet = false;
  std::optional<std::pair<double, double>> sprt;  // elo0, elo1
  double alpha = 0.05, beta = 0.05;
};

// How one side plays one move of game: the go command, the time it may take.
// `clock` is that side's time left (Kind::clock).
Turn turn_for(const TimeControl& time, long long margin_ms, const long long clock[2], int side);
// The side's clock after a move of `ms` that was allowed.
long long clock_after(const TimeControl& time, long long clock, long long ms);

// Plays game `number` (odd: A is sente) on `opening` with the two players.
GameResult play_game(const MatchSettings& settings, int number, const Opening& opening, Player& a, Player& b,
                     const std::atomic<bool>& stopping);

// The totals of the finished games: A's tally and the pairs counted.
struct Totals {
  Tally tally;
  Pentanomial pairs{};
};
Totals totals_of(const std::map<int, int>& finished);

// Runs the whole match; returns the exit status: 0, or 1 when games were
// left unfinished (an engine that does not start) and none has a result.
int run_match(const MatchSettings& settings);

}  // namespace match
