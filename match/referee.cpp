/*
 * Applies the rules of one game to moves given as text. setup fixes the origin and must come
 * before anything else; then before_turn checks that a move exists and play either applies the
 * text or explains why it loses. play looks the text up among the legal moves: a match goes to
 * apply, which also looks for repetition, anything else ends the game. The board, the record, the
 * move texts and the history advance together in apply, so that history_[i] is the position after
 * i moves.
 */
#include "match/referee.h"

#include <cstring>
#include <mutex>

#include "rules/attack.h"
#include "rules/drop_mate.h"
#include "rules/legal.h"
#include "rules/movegen.h"
#include "rules/notation.h"
#include "rules/repetition.h"

namespace match {

namespace {

// The generators keep module-level state and the repetition rules replay from
// a process-wide origin, so games on several threads take turns in them.
std::mutex rules_mutex;

// Three parallel arrays: index i describes one move. The functions below hold their lists as
// static thread_local, which keeps the arrays off the stack and separate for each thread.
struct MoveList {
  int from[MAX_MOVES];
  int to[MAX_MOVES];
  int promote[MAX_MOVES];
};

bool in_check(const Position& position, int side) {
  const int king = position[SENTE_KING + side];
  return side == SENTE ? attacked_by_gote(position, king) != 0 : attacked_by_sente(position, king) != 0;
}

}  // namespace

bool can_declare(const Position& position, int side) {
  const int king = position[SENTE_KING + side];
  // Squares are numbered row by row, nine to a row, so 1 to 27 are the three rows at one edge and
  // 55 to 81 the three at the other.
  const auto in_camp = [side](int square) { return side == SENTE ? square <= 27 : square >= 55; };
  if (king == 0 || !in_camp(king) || in_check(position, side)) return false;
  int pieces = 0, points = 0;
  for (int s = 1; s <= 81; ++s) {
    const int code = position[s];
    // The sign of a code gives its owner: positive for sente, negative for gote. The king is left
    // out of both the count and the points.
    if (code == 0 || (code > 0) != (side == SENTE) || s == king || !in_camp(s)) continue;
    // Keeping the low three bits makes codes that differ by 8 count as the same kind.
    const int kind = (code < 0 ? -code : code) & 7;
    ++pieces;
    points += (kind == KA || kind == HI) ? 5 : 1;
  }
  const int hand = side == SENTE ? SENTE_HAND : GOTE_HAND;
  // Pieces in hand add points but do not count towards the ten in the camp.
  for (int kind = FU; kind <= HI; ++kind) points += position[hand + kind] * ((kind == KA || kind == HI) ? 5 : 1);
  // Ten pieces of which two are KA or HI give 8 + 10 = 18 points; with 10 more in hand that makes
  // 28, just enough for sente, while gote needs only 27.
  return pieces >= 10 && points >= (side == SENTE ? 28 : 27);
}

Referee::Referee() { record_.assign(GAME_RECORD_SIZE, 0); }

bool Referee::setup(std::string_view text, std::string& error) {
  int side = SENTE, move_number = 1;
  // Parsing goes into a local board, so rejected text leaves origin_ and position_ as they were.
  Position parsed;
  from_startpos_ = text == "startpos";
  if (from_startpos_) {
    std::memcpy(parsed, initial_position, sizeof(Position));
  } else {
    const ParseStatus status = parse_sfen(text, parsed, side, move_number);
    if (status != PARSE_OK) {
      error = std::string("bad SFEN (") + parse_status_text(status) + "): " + std::string(text);
      return false;
    }
    // In such a position the king could be captured at once, which no legal game allows.
    if (in_check(parsed, 1 - side)) {
      error = "the side not to move is in check: " + std::string(text);
      return false;
    }
  }
  std::memcpy(origin_, parsed, sizeof(Position));
  std::memcpy(position_, parsed, sizeof(Position));
  // The ply starts at the side to move, so its lowest bit always names that side: with gote to
  // move first, counting starts at 1.
  origin_ply_ = ply_ = side;
  record_.assign(GAME_RECORD_SIZE, 0);
  moves_.clear();
  history_.clear();
  Snapshot first{};
  std::memcpy(first.board, position_, sizeof(Position));
  history_.push_back(first);
  char sfen_text[SFEN_MAX];
  // The start is written with move number 1, whatever number the given SFEN had.
  format_sfen(position_, side, 1, sfen_text);
  start_sfen_ = sfen_text;
  return true;
}

std::string Referee::sfen() const {
  char text[SFEN_MAX];
  format_sfen(position_, side_to_move(), static_cast<int>(moves_.size()) + 1, text);
  return text;
}

// The caller must hold rules_mutex. The origin is put into the shared variables on each call
// because another game may have replaced it since the last one.
int Referee::legal_moves(int* from, int* to, int* promote) {
  std::memcpy(start_position, origin_, sizeof(Position));
  start_ply = origin_ply_;
  return gen_legal_moves(record_.data(), position_, from, to, promote, ply_);
}

std::optional<Ending> Referee::before_turn() {
  std::lock_guard lock(rules_mutex);
  static thread_local MoveList list;
  if (legal_moves(list.from, list.to, list.promote) > 0) return std::nullopt;
  const int side = side_to_move();
  // Having no legal move loses with or without check; only the reason differs.
  return Ending{1 - side, in_check(position_, side) ? "checkmate" : "no legal move", ""};
}

bool Referee::play_opening_move(std::string_view text, std::string& error) {
  const std::optional<Ending> ending = play(text);
  if (!ending) return true;
  error = "opening move " + std::string(text) + " after " + std::to_string(moves_.size()) + " moves: " +
          ending->reason;
  return false;
}

std::optional<Ending> Referee::play(std::string_view text) {
  // Tested before the text is even read, so the record is never written past its last ply.
  if (ply_ + 1 >= MAX_PLIES) return Ending{DRAW, "max plies", "the record is full"};
  int from = 0, to = 0, promote = 0;
  {
    std::lock_guard lock(rules_mutex);
    static thread_local MoveList list;
    const int n = legal_moves(list.from, list.to, list.promote);
    ParseStatus status = PARSE_OK;
    const int index = find_usi_move(text, list.from, list.to, list.promote, n, status);
    if (index < 0) {
      // Text that cannot be read as a move has no squares to examine; text that can be read goes
      // on to find the rule it breaks.
      if (parse_usi_move(text, from, to, promote) != PARSE_OK)
        return Ending{1 - side_to_move(), "illegal move", "not a move: " + std::string(text)};
      return classify_illegal(text, from, to, promote);
    }
    from = list.from[index];
    to = list.to[index];
    promote = list.promote[index];
  }
  // The lock is released by now: apply does not call the generators or use the shared origin.
  return apply(from, to, promote, std::string(text));
}

// Runs under the lock taken in play. A move missing from the generated list is a plain illegal
// move or a second pawn; one that is in it broke a finer rule, which is looked for on a copy of
// the board.
Ending Referee::classify_illegal(std::string_view text, int from, int to, int promote) {
  const int side = side_to_move();
  const Ending loss{1 - side, "illegal move", std::string(text)};
  static thread_local MoveList pseudo;
  const int n = side == SENTE ? gen_sente_moves(position_, pseudo.from, pseudo.to, pseudo.promote)
                              : gen_gote_moves(position_, pseudo.from, pseudo.to, pseudo.promote);
  bool found = false;
  for (int i = 0; i < n && !found; ++i)
    found = pseudo.from[i] == from && pseudo.to[i] == to && pseudo.promote[i] == promote;
  if (!found) {
    if (from == DROP_BASE + FU && position_[to] == 0) {
      const int pawn = side == SENTE ? FU : -FU;
      // Walks down the file of the target: column 4 gives squares 5, 14, 23 and so on to 77. Only
      // the plain pawn code matches, so a promoted pawn does not count.
      for (int s = column_of[to] + 1; s <= 81; s += 9)
        if (position_[s] == pawn) return Ending{1 - side, "two pawns on a file", std::string(text)};
    }
    return loss;
  }
  Position after;
  std::memcpy(after, position_, sizeof(Position));
  apply_move(after, from, to, side, promote);
  if (in_check(after, side)) return Ending{1 - side, "move into check", std::string(text)};
  if (from == DROP_BASE + FU && pawn_drop_mate(position_, to, side) == -1)
    return Ending{1 - side, "pawn-drop mate", std::string(text)};
  // The move is entered for a moment because perpetual_check reads the record; both bytes are
  // cleared again below.
  record_ply(record_.data(), ply_, from, to, promote);
  const bool perpetual = perpetual_check(record_.data(), after, ply_) == PERPETUAL_CHECK;
  record_[2 * ply_] = 0;  // the move is not played
  record_[2 * ply_ + 1] = 0;
  if (perpetual) return Ending{1 - side, "perpetual check", std::string(text)};
  return loss;
}

std::optional<Ending> Referee::apply(int from, int to, int promote, std::string text) {
  const int side = side_to_move();
  record_ply(record_.data(), ply_, from, to, promote);
  apply_move(position_, from, to, side, promote);
  ++ply_;
  moves_.push_back(std::move(text));
  Snapshot now{};
  std::memcpy(now.board, position_, sizeof(Position));
  now.gave_check = in_check(position_, 1 - side);
  history_.push_back(now);

  // Fourfold repetition: positions with the same side to move sit an even
  // number of plies apart.
  const int last = static_cast<int>(history_.size()) - 1;
  int seen = 1, first = last;
  // If the positions at 0, 4, 8 and 12 are equal, then at 12 the loop visits 10, 8, 6, 4, 2 and 0,
  // finds three and ends with seen 4 and first 0. The compared boards include the hands.
  for (int i = last - 2; i >= 0; i -= 2) {
    if (std::memcmp(history_[i].board, now.board, sizeof(Position)) == 0) {
      ++seen;
      first = i;
    }
  }
  if (seen < 4) return std::nullopt;
  // The side whose every move since the first of the four was a check loses.
  bool all_checks[2] = {true, true};
  for (int i = first + 1; i <= last; ++i) {
    // Move i was made at ply origin_ply_ + i - 1; in a game that sente starts, move 1 gives 0,
    // which is sente.
    const int mover = (origin_ply_ + i - 1) & 1;
    if (!history_[i].gave_check) all_checks[mover] = false;
  }
  // Only one side having checked throughout decides the game; if both or neither did, it is a
  // draw.
  if (all_checks[SENTE] != all_checks[GOTE])
    return Ending{all_checks[SENTE] ? GOTE : SENTE, "perpetual check", moves_.back()};
  return Ending{DRAW, "fourfold repetition", ""};
}

Ending Referee::declare() {
  const int side = side_to_move();
  if (can_declare(position_, side)) return Ending{side, "declaration", ""};
  // A declaration that does not meet the conditions loses the game at once.
  return Ending{1 - side, "wrong declaration", ""};
}

}  // namespace match
