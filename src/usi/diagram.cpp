#include "usi/diagram.h"

#include <algorithm>

#include "rules/notation.h"

namespace usi {

namespace {

const char piece_letters[] = " PLNSGBRK";

}  // namespace

std::string board_text(const GameSetup& game) {
  auto hand = [&](int base, bool upper) {
    std::string text;
    for (int kind = HI; kind >= FU; --kind) {
      const int count = game.position[base + kind];
      if (count <= 0) continue;
      if (count > 1) text += std::to_string(count);
      const char letter = piece_letters[kind];
      text += upper ? letter : static_cast<char>(letter - 'A' + 'a');
    }
    return text.empty() ? std::string("-") : text;
  };
  std::string text = "gote hand: " + hand(GOTE_HAND, false) + "\n";
  text += "  9  8  7  6  5  4  3  2  1\n";
  for (int rank = 1; rank <= 9; ++rank) {
    for (int file = 9; file >= 1; --file) {
      const int piece = game.position[file + 9 * (rank - 1)];
      const int magnitude = piece < 0 ? -piece : piece;
      if (magnitude == 0 || magnitude > RY || magnitude == 13) {
        text += "  .";
        continue;
      }
      const char letter = piece_letters[magnitude > OU ? magnitude - PROMOTION_STEP : magnitude];
      text += magnitude > OU ? " +" : "  ";
      text += piece > 0 ? letter : static_cast<char>(letter - 'A' + 'a');
    }
    text += "  ";
    text += static_cast<char>('a' + rank - 1);
    text += '\n';
  }
  text += "sente hand: " + hand(SENTE_HAND, true) + "\n";
  const int side = game.ply & 1;
  text += std::string("side to move: ") + (side == SENTE ? "sente" : "gote") + "\n";
  // Counted in 64 bits, as the SFEN's number may already be the largest int.
  // The SFEN writer and parser take an int, so the count stops there: past it,
  // the largest int is shown, and the line stays an SFEN that `position` takes.
  const long long played = game.ply - game.origin_ply;
  const long long move_number = game.origin_move_number + played;
  char sfen[SFEN_MAX];
  format_sfen(game.position, side, static_cast<int>(std::min(move_number, 0x7fffffffLL)), sfen);
  text += std::string("sfen ") + sfen + "\n";
  return text;
}

}  // namespace usi
