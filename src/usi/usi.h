// The USI command loop: reads a GUI's commands line by line and answers them.
//
// Each command has its own handler; everything kept between commands lives in
// one Session, so a later command (a search on its own thread, stop, setoption)
// is one more handler and, if need be, one more member.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "rules/position.h"

namespace usi {

// The game as the last accepted position command set it up.
struct Session {
  Session();  // the start position, no moves

  Position origin{};    // where the game record starts: the start position or an SFEN
  int origin_ply = 0;   // 0 when sente is to move at the origin, 1 when gote is
  Position position{};  // the origin with the recorded moves played
  int ply = 0;          // origin_ply + the number of moves played
  std::array<std::uint8_t, GAME_RECORD_SIZE> record{};  // plies origin_ply..ply-1
};

// Handles one command line, writing any answer to `out`; false after `quit`.
bool handle_line(Session& session, std::string_view line, std::ostream& out);

// Reads commands from `in` until `quit` or the end of the input.
void run(std::istream& in, std::ostream& out);

}  // namespace usi
