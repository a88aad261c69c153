// The USI command loop: reads a GUI's commands line by line and answers them.
//
// Each command has its own handler; everything kept between commands lives in
// one Session. A search runs on its own thread while the loop goes on reading,
// so stop, ponderhit, isready and quit are answered during it; the two threads
// write whole lines to the output under one lock.
//
// Commands that touch the engine's tables or the game (position, go,
// usinewgame, bench) first end a running search, whose bestmove is then
// printed; gameover ends it without one. A go without any limit, like go
// infinite, searches until stop (but answers if it ends first). The rules'
// legal lists are asked through their lock (game.h), as the search asks them.
//
// The parts around the loop: the option table (options.h), go's arguments
// (go.h), the board diagram (diagram.h), the bench's arguments
// (bench_command.h), the game set up (game.h) and the words and numbers of
// a line (text.h).
#pragma once

#include <iosfwd>
#include <memory>
#include <string_view>

#include "engine/engine.h"
#include "usi/game.h"
#include "usi/options.h"

namespace usi {

inline constexpr const char* VERSION = TAVIKORUN_VERSION;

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

}  // namespace usi
