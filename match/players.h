// The engines of a match: USI engines, and gnushogi through its own text mode.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "match/referee.h"

namespace match {

struct EngineSetup {
  std::string name;
  std::string command;  // run through /bin/sh
  std::vector<std::pair<std::string, std::string>> options;
  bool gnushogi = false;
};

// What one move may take and how it is asked for.
struct Turn {
  std::string go;         // the USI go command
  long long limit_ms;     // past this (allowance included) the move loses on time; < 0: no clock
  long long wait_ms;      // how long to wait for an answer at all
  int gnushogi_seconds;   // gnushogi's time a move
};

struct Answer {
  enum class Kind { move, resign, win, timeout, crash, error } kind = Kind::error;
  std::string move;   // the move text for Kind::move
  long long ms = 0;   // from the command to the answer
  std::string score;  // the last score reported, e.g. "cp 35", "mate -3", "cp 20 lowerbound"
  long long nodes = -1;
  std::string error;
};

class Player {
 public:
  virtual ~Player() = default;
  // Starts the engine unless it runs already; false with `error` when it fails.
  virtual bool ready(std::string& error) = 0;
  // Tells a running engine that a new game begins.
  virtual bool new_game(std::string& error) = 0;
  virtual Answer think(const Referee& game, const Turn& turn) = 0;
  // 1 won, 0 drawn, -1 lost.
  virtual void game_over(int outcome) = 0;
  virtual void stop() = 0;
  // Where the engine's conversation is written, with times (nullptr: nowhere).
  void set_log(std::FILE* log) { log_ = log; }

 protected:
  std::FILE* log_ = nullptr;
};

std::unique_ptr<Player> make_player(const EngineSetup& setup);

// The parts of an info line the results keep: "cp 35" or "mate 3" with a
// bound word if any; empty when the line has no score.
std::string info_score(const std::string& line);

}  // namespace match
