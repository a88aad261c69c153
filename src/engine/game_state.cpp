/*
 * Replays a game given in the rules' numbering onto two boards in lockstep: the rules' position
 * with its move record, and the search board with its keys. A screening test runs before either is
 * touched, so both stop at the same ply. root_moves then asks the rules about that end position,
 * so replay_game must have filled the state first.
 */
#include "engine/game_state.h"

#include <cstring>

#include "engine/attacks.h"
#include "rules/legal.h"

namespace engine {

namespace {

// The move can be played on the position by the side to move without
// breaking the record: the piece exists and the target is not its own.
bool playable(const Position& position, const Move& m, int side) {
  if (m.to < 1 || m.to > 81) return false;
  // Piece codes are signed by owner, so multiplying by the side's sign makes own pieces positive
  // and enemy ones negative for both sides.
  const int sign = side == SENTE ? 1 : -1;
  const int target = position[m.to];
  if (target * sign > 0) return false;
  if (m.from > DROP_BASE && m.from <= DROP_BASE + HI) {
    const int hand = side == SENTE ? SENTE_HAND : GOTE_HAND;
    return target == 0 && m.promote == 0 && position[hand + m.from - DROP_BASE] > 0;
  }
  if (m.from < 1 || m.from > 81 || m.from == m.to) return false;
  const int piece = position[m.from] * sign;
  if (piece <= 0) return false;
  if (m.promote != 0 && (piece == KI || piece == OU || piece > OU)) return false;
  return target * sign != -OU;
}

}  // namespace

Move to_engine_move(MoveWord m) {
  Move out;
  out.to = rules_square[move_to(m)];
  out.from = move_is_drop(m) ? DROP_BASE + move_drop_kind(m) : rules_square[move_from(m)];
  out.promote = move_promotes(m) ? 1 : 0;
  return out;
}

MoveWord from_engine_move(const Board&, const Move& m) {
  if (m.to < 1 || m.to > 81) return NO_MOVE;
  if (m.from > DROP_BASE && m.from <= DROP_BASE + HI)
    return make_drop(m.from - DROP_BASE, internal_square[m.to]);
  if (m.from < 1 || m.from > 81) return NO_MOVE;
  return make_board_move(internal_square[m.from], internal_square[m.to], m.promote != 0);
}

void replay_game(const Game& game, GameState& state) {
  std::memcpy(state.start, game.start, sizeof(Position));
  std::memcpy(state.position, game.start, sizeof(Position));
  state.start_ply = game.start_ply < 0 ? 0 : game.start_ply;
  state.ply = state.start_ply;
  // Room is counted from ply 0, not from the start: a start at ply 3 with 10 moves gets 2 * 13 + 8
  // = 34 zeroed bytes.
  state.record.assign(2 * (static_cast<std::size_t>(state.ply) + game.moves.size()) + 8, 0);
  set_board(state.board, state.position, state.ply & 1);
  state.keys.clear();
  state.checked.clear();
  state.keys.push_back(state.board.key);
  state.checked.push_back(in_check(state.board) ? 1 : 0);
  for (const Move& m : game.moves) {
    const int side = state.ply & 1;
    // Stopping before the updates below leaves position, board, record and keys agreeing on the
    // last move that fitted; k moves played give k + 1 keys.
    if (!playable(state.position, m, side)) break;
    apply_move(state.position, m.from, m.to, side, m.promote);
    record_ply(state.record.data(), state.ply, m.from, m.to, m.promote);
    Undo u;
    make_move(state.board, from_engine_move(state.board, m), u);
    ++state.ply;
    state.keys.push_back(state.board.key);
    state.checked.push_back(in_check(state.board) ? 1 : 0);
  }
}

int root_moves(GameState& state, MoveWord* out) {
  // Engines searching at once take turns with the rules.
  LegalMoves list;
  game_legal_moves(state.start, state.start_ply, state.record.data(), state.position, state.ply, list);
  for (int i = 0; i < list.count; ++i)
    out[i] = from_engine_move(state.board, Move{list.from[i], list.to[i], list.promote[i]});
  return list.count;
}

}  // namespace engine
