// libsikou.so: the three C functions of engine/sikou.h.
//
// The library is handed only the game record, so every call rebuilds the
// position from the start and checks each ply against the legal list before it
// chooses a move; a record that does not decode to legal play gets a
// resignation, never a crash.
#include "engine/sikou.h"

#include <cstdint>
#include <cstring>

#include "rules/legal.h"
#include "rules/position.h"

#define SIKOU_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Moves {
  int from[MAX_MOVES];
  int to[MAX_MOVES];
  int promote[MAX_MOVES];
  int count = 0;
};

// Rebuilds the position after `ply` plies of the record from the initial
// position, filling `legal` with the moves of the side to move there. False
// when some ply is not a legal move of its position.
bool replay_record(int ply, const std::uint8_t* game_record, Position& position, Moves& legal) {
  std::memcpy(position, initial_position, sizeof position);
  for (int p = 0;; ++p) {
    legal.count = gen_legal_moves(game_record, position, legal.from, legal.to, legal.promote, p);
    if (p == ply) return true;
    int from = 0;
    int to = 0;
    int promote = 0;
    decode_ply(game_record, p, from, to, promote);
    int i = 0;
    while (i < legal.count && !(legal.from[i] == from && legal.to[i] == to && legal.promote[i] == promote))
      ++i;
    if (i == legal.count) return false;
    apply_move(position, from, to, p & 1, promote);
  }
}

// Larger for the pieces more worth taking; a king above everything.
int capture_value(int code) {
  constexpr int value_by_magnitude[16] = {0, 1, 3, 4, 5, 6, 8, 10, 100, 6, 6, 6, 6, 0, 11, 13};
  const int magnitude = code < 0 ? -code : code;
  return magnitude < 16 ? value_by_magnitude[magnitude] : 0;
}

// The capture of the most valuable piece, the first in list order among
// equals; the first move when nothing can be taken.
int choose_move(const Position& position, const Moves& legal) {
  int best = 0;
  int best_value = 0;
  for (int i = 0; i < legal.count; ++i) {
    const int value = legal.from[i] > DROP_BASE ? 0 : capture_value(position[legal.to[i]]);
    if (value > best_value) {
      best = i;
      best_value = value;
    }
  }
  return best;
}

}  // namespace

SIKOU_EXPORT int sikou_ini(int* /*ini_value*/) {
  // The legal filter's repetition rules replay the record from here.
  std::memcpy(start_position, initial_position, sizeof(Position));
  start_ply = 0;
  return 0;
}

SIKOU_EXPORT int sikou(int ply, const unsigned char* game_record, int* /*engine_state*/, int* from, int* to,
                       int* promote) {
  if (game_record == nullptr || from == nullptr || to == nullptr || promote == nullptr) return 0;
  if (ply < 0 || ply >= MAX_PLIES) return 0;
  std::memcpy(start_position, initial_position, sizeof(Position));
  start_ply = 0;

  Position position;
  Moves legal;
  if (!replay_record(ply, game_record, position, legal) || legal.count == 0) return 0;
  const int chosen = choose_move(position, legal);
  *from = legal.from[chosen];
  *to = legal.to[chosen];
  *promote = legal.promote[chosen];
  return 1;
}

SIKOU_EXPORT int sikou_end(void) { return 0; }
