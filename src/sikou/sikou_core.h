// The engine library's move choice, apart from its C face, so that tests and
// fuzzers can bound the thinking.
#pragma once

#include <cstdio>
#include <string>

#include "engine/engine.h"

namespace engine {

// Thinking limits of a library call: two seconds a move.
Limits sikou_default_limits();

// The settings below read an environment variable's value; a wrong one is
// named in one line on `complaints` (none when null) and the default stands.

// The library's time a move in ms: `setting` (the environment's
// TAVIKORUN_MOVETIME) when it is a whole number from 100 to 600000,
// otherwise the default limits' 2000.
int sikou_move_time(const char* setting, std::FILE* complaints = nullptr);

// The library's search threads: `setting` (the environment's
// TAVIKORUN_THREADS) when it is a whole number from 1 to MAX_THREADS,
// otherwise the machine's `cores`, at most 4 (at least 1).
int sikou_thread_count(const char* setting, unsigned cores, std::FILE* complaints = nullptr);

// The library's skill level: `setting` (the environment's TAVIKORUN_LEVEL)
// when it is a whole number from 0 to MAX_SKILL_LEVEL, otherwise full strength.
int sikou_skill_level(const char* setting, std::FILE* complaints = nullptr);

// The limits of every library call: the default ones with the time a move of
// TAVIKORUN_MOVETIME, read once (at the engine's making, sikou_engine).
const Limits& sikou_limits();

// Hands `options` to `engine` with the evaluation `setting` (the
// environment's TAVIKORUN_EVALFILE) names: a net file's path or "classical"
// (in any case);
// unset or empty: the default (the built-in net, if any). Returns one line
// saying what was refused when the setting's net (or the built-in net) could
// not be had and the engine evaluates as before; empty when all was taken.
std::string sikou_configure(Engine& engine, Options options, const char* setting);

// The library's one engine, made at the first call with the thread count,
// skill level and evaluation above; a refusal goes to stderr, one line.
Engine& sikou_engine();

// sikou_ini's work: a new game, on the thread count set at the engine's
// making (sikou_end_game leaves one thread).
void sikou_new_game();

// sikou_end's work: the helper threads are ended while the process still
// runs them, so that neither the program's exit nor unloading the library
// has to wait for threads (Windows ends them before the library's
// destructors run, and joining them there never returns).
void sikou_end_game();

// Rebuilds the game from `ply` plies of `game_record` (each checked against the
// legal list, from the initial position; nothing read past the record's 0
// terminator) and searches it with the library's engine within `limits`.
// Returns 1 with the move in from/to/promote, or 0 to resign: the record is not
// a legal game of `ply` plies (it ends sooner, or a ply is not legal), there is
// no legal move, or the position is lost. One call at a time: it shares the
// one engine (the C functions take turns).
int sikou_think(int ply, const unsigned char* game_record, const Limits& limits, int& from, int& to,
                int& promote);

}  // namespace engine
