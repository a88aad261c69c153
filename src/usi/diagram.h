// The board diagram of the d command.
#pragma once

#include <string>

#include "usi/game.h"

namespace usi {

// A plain text diagram of the position, ending in its SFEN line.
std::string board_text(const GameSetup& game);

}  // namespace usi
