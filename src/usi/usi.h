// The USI command loop: reads a GUI's commands line by line and answers them.
//
// Each command has its own handler; everything kept between commands lives in
// one Session. A search runs on its own thread while the loop goes on reading,
// so stop, ponderhit, isready and quit are answered during it; the two threads
// write whole lines to the output under one lock.
//
// Commands that touch the engine's tables or the rules' replay origin
// (position, go, usinewgame, bench) first end a running search, whose
// bestmove is then printed; gameover ends it without one. A go without any
// limit, like go infinite, searches until stop (but answers if it ends first).
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bench.h"
#include "engine/engine.h"
#include "rules/position.h"

namespace usi {

inline constexpr const char* VERSION = TAVIKORUN_VERSION;

// The game as the last accepted position command set it up.
struct GameSetup {
  GameSetup();  // the start position, no moves

  Position origin{};           // where the game record starts: the start position or an SFEN
  int origin_ply = 0;          // 0 when sente is to move at the origin, 1 when gote is
  int origin_move_number = 1;  // the SFEN's move number at the origin
  Position position{};         // the origin with the recorded moves played
  int ply = 0;                 // origin_ply + the number of moves played
  std::array<std::uint8_t, GAME_RECORD_SIZE> record{};  // plies origin_ply..ply-1
};

// What setoption can change.
struct Settings {
  engine::Options engine;
  bool ponder = false;  // USI_Ponder: the GUI may send go ponder
};

// What a go command (other than go perft) asks for.
struct GoRequest {
  engine::Limits limits;
  bool ponder = false;
  bool mate = false;          // go mate: a mate search, answered with checkmate
  std::int64_t mate_ms = -1;  // the mate search's time; -1 until stop
};

// The largest time in ms that go accepts (about 31 years); larger values are cut to it.
inline constexpr std::int64_t MAX_TIME_MS = 1'000'000'000'000;

// Parses the arguments after "go". Each problem (unknown word, missing or bad
// value) appends a message to `errors`; the request then takes the value that
// ends the search soonest (a bad time is 0 ms and a clock not given then
// reads 0 too; a bad depth or node count is 1), and a negative time (an
// overdrawn clock) counts as 0.
GoRequest parse_go(std::string_view args, std::vector<std::string>& errors);

// Applies the arguments after "setoption" ("name <id> [value <x>]") to
// `settings`; returns an error message and changes nothing when they are bad.
std::string apply_setoption(std::string_view args, Settings& settings);

// The option lines of the usi answer, one per option, without line ends.
std::vector<std::string> option_lines();

// A plain text diagram of the position, ending in its SFEN line.
std::string board_text(const GameSetup& game);

struct SearchThread;  // the output lock, the engine and the thread it searches on

struct Session {
  // Answers go to `out`, which must outlive the session.
  explicit Session(std::ostream& out);
  ~Session();  // ends a running search
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::ostream& out;
  GameSetup game;
  Settings settings;
  bool settings_pending = true;  // not yet handed to the engine
  bool position_refused = false;  // the last position command was refused
  std::unique_ptr<SearchThread> worker;
};

// Handles one command line; false after quit.
bool handle_line(Session& session, std::string_view line);

// Writes one whole line (a line end is added) under the output lock.
void write_line(Session& session, std::string_view text);

// Waits until a running search ends by itself and has printed its answer.
// Returns at once when none runs; must not be called during ponder or infinite.
void wait_for_search(Session& session);

// The settings the engine searches with; only while no search runs.
const engine::Options& engine_options(Session& session);

// Reads commands from `in` until quit or the end of the input, which stops a
// running search (it answers) or count.
void run(std::istream& in, std::ostream& out);

// The bench: fixed positions to a depth or for a move time each, with a
// fresh engine of default options but the thread count; prints per position
// and the totals.
void bench(std::ostream& out, const engine::BenchSettings& settings);
inline constexpr int BENCH_DEFAULT_DEPTH = 6;
inline constexpr int BENCH_MAX_DEPTH = 64;

// Parses the arguments of bench ("[depth] [threads N] [movetime MS] [evalfile PATH]");
// returns a usage message and leaves the defaults when they are bad.
std::string parse_bench(std::string_view args, engine::BenchSettings& settings);

}  // namespace usi
