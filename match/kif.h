// A game's KIF record (UTF-8, .kifu), for shogi GUIs and databases.
#pragma once
#include <string>

#include "match/results.h"

namespace match {

// The record's text.
std::string kif_text(const GameResult& game);
// Writes DIR/gameNNN.kifu; false when it cannot.
bool write_kif(const std::string& dir, const GameResult& game);

}  // namespace match
