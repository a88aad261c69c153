// The rules' door for callers on threads, a file of its own so that a
// program that never asks from a thread (the console game) links no lock.
#include <cstring>
#include <mutex>

#include "rules/legal.h"

namespace {

// Made on first use rather than by a static constructor: MinGW's std::mutex
// cannot be constant-initialized.
std::mutex& replay_lock() {
  static std::mutex lock;
  return lock;
}

struct LegalRequest {
  const std::uint8_t* game_record;
  Position* position;
  int ply;
  LegalMoves* list;
};

}  // namespace

void with_replay_origin(const Position& origin, int origin_ply, void (*task)(void* context), void* context) {
  const std::lock_guard<std::mutex> lock(replay_lock());
  std::memmove(start_position, origin, sizeof(Position));  // the origin may be start_position itself
  start_ply = origin_ply;
  task(context);
}

void game_legal_moves(const Position& origin, int origin_ply, const std::uint8_t* game_record, Position& position,
                      int ply, LegalMoves& list) {
  LegalRequest request{game_record, &position, ply, &list};
  with_replay_origin(
      origin, origin_ply,
      [](void* context) {
        LegalRequest& r = *static_cast<LegalRequest*>(context);
        r.list->count = gen_legal_moves(r.game_record, *r.position, r.list->from, r.list->to, r.list->promote, r.ply);
      },
      &request);
}
