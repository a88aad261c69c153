// libsikou.so: the three C functions of sikou/sikou.h over the engine core.
//
// The library is handed only the game record, so every call rebuilds the
// game from the start, checking each ply against the legal list; a record
// that does not decode to legal play gets a resignation, never a crash.
#include "sikou/sikou.h"

#include <mutex>

#include "engine/engine.h"
#include "sikou/sikou_core.h"

// Exported by the version script (sikou.map) on ELF, by sikou.def on Windows.
#define SIKOU_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The library has one engine, so calls from several threads take turns. Made on first use, not by a static constructor
// (MinGW's std::mutex cannot be constant-initialized).
std::mutex& call_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

SIKOU_EXPORT int sikou_ini(int* /*ini_value*/) {
  const std::lock_guard<std::mutex> lock(call_lock());
  engine::sikou_new_game();
  return 0;
}

SIKOU_EXPORT int sikou(int ply, const unsigned char* game_record, int* /*engine_state*/, int* from, int* to,
                       int* promote) {
  const std::lock_guard<std::mutex> lock(call_lock());
  if (from == nullptr || to == nullptr || promote == nullptr) return 0;
  int f = 0, t = 0, p = 0;
  if (engine::sikou_think(ply, game_record, engine::sikou_limits(), f, t, p) == 0) return 0;
  *from = f;
  *to = t;
  *promote = p;
  return 1;
}

SIKOU_EXPORT int sikou_end(void) {
  const std::lock_guard<std::mutex> lock(call_lock());
  engine::sikou_end_game();
  return 0;
}
