// The referee of one game, on the project's rules: it keeps the position and
// the record, and says when a move, a declaration or the position ends the game.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/position.h"

namespace match {

inline constexpr int DRAW = -1;

struct Ending {
  int winner = DRAW;   // SENTE, GOTE or DRAW
  std::string reason;  // "checkmate", "illegal move", "fourfold repetition", ...
  std::string detail;  // what the reason concerns, e.g. the move text; may be empty
};

class Referee {
 public:
  Referee();
  // "startpos" or an SFEN; false with `error` set when it is not a position.
  bool setup(std::string_view position, std::string& error);
  // A move of the opening: it must be legal and must not end the game.
  bool play_opening_move(std::string_view text, std::string& error);

  // The side to move loses when it has no legal move.
  std::optional<Ending> before_turn();
  // The side to move plays `text`; an ending when the move loses or the game
  // is over after it (fourfold repetition, perpetual check).
  std::optional<Ending> play(std::string_view text);
  // The side to move declares a win by entering king (the 27-point rule).
  Ending declare();

  int side_to_move() const { return ply_ & 1; }
  int moves_played() const { return static_cast<int>(moves_.size()); }
  const std::string& start_sfen() const { return start_sfen_; }
  bool from_start_position() const { return from_startpos_; }
  const std::vector<std::string>& moves() const { return moves_; }
  const Position& position() const { return position_; }
  // The SFEN of the position now.
  std::string sfen() const;

 private:
  struct Snapshot {
    std::int8_t board[100];
    bool gave_check;  // the move that led here checked the side to move now
  };
  int legal_moves(int* from, int* to, int* promote);
  std::optional<Ending> apply(int from, int to, int promote, std::string text);
  Ending classify_illegal(std::string_view text, int from, int to, int promote);

  Position origin_{};
  int origin_ply_ = 0;
  Position position_{};
  int ply_ = 0;
  std::vector<std::uint8_t> record_;
  std::vector<Snapshot> history_;  // one for each position of the game, the first one included
  std::vector<std::string> moves_;
  std::string start_sfen_;
  bool from_startpos_ = true;
};

// Whether `side` may declare a win in `position` by the CSA 27-point rule.
bool can_declare(const Position& position, int side);

}  // namespace match
