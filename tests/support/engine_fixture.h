// An engine as the engine tests search with it: the default options with a
// small hash table, and games from the start position.
#pragma once

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "support/known_positions.h"
#include "support/sfen_position.h"

class EngineTest : public ::testing::Test {
 protected:
  // The default options with a 16 MB hash table, searching on `threads` threads.
  static engine::Options test_options(int threads = 1) {
    engine::Options o;
    o.hash_mb = 16;
    o.threads = threads;
    return o;
  }
  // The start position, sente to move, no move played.
  static engine::Game start_game() { return game_from(start_sfen); }

  void SetUp() override { engine.set_options(test_options()); }

  engine::Engine engine;
};
