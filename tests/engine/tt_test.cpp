// The hash table: what is stored reads back whole, a new game forgets it, a
// torn entry reads as a miss, and threads writing and reading at once never see one position's key
// with another's data.
#include "engine/tt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace engine {
namespace {

// Keys that share a cluster: the same low word, another check.
constexpr std::uint64_t key_with_check(std::uint32_t check) { return std::uint64_t{check} << 32 | 0x1234u; }

TEST(HashTable, ReadsBackWhatWasStored) {
  HashTable table;
  ASSERT_TRUE(table.resize(1));
  const struct {
    MoveWord move;
    int score, eval, depth;
    Bound bound;
  } cases[] = {
      {make_board_move(77, 66, false), 123, -45, 9, BOUND_EXACT},
      {make_drop(3, 50), -31990, 32000, -1, BOUND_UPPER},
      {make_board_move(20, 31, true), 0, 0, 127, BOUND_LOWER},
  };
  std::uint32_t check = 1;
  for (const auto& c : cases) {
    const std::uint64_t key = key_with_check(check++);
    TTData data;
    TTSlot* slot = nullptr;
    EXPECT_FALSE(table.probe(key, data, slot));
    table.store(slot, key, c.move, c.score, c.eval, c.depth, c.bound);
    ASSERT_TRUE(table.probe(key, data, slot));
    EXPECT_EQ(data.move, c.move);
    EXPECT_EQ(data.score, c.score);
    EXPECT_EQ(data.eval, c.eval);
    EXPECT_EQ(data.depth, c.depth);
    EXPECT_EQ(data.bound, c.bound);
  }
}

// A new game forgets every entry, also after the game numbers come round again.
TEST(HashTable, ANewGameForgetsEveryEntry) {
  HashTable table;
  ASSERT_TRUE(table.resize(1));
  const std::uint64_t key = key_with_check(21);
  TTData data;
  TTSlot* slot = nullptr;
  table.probe(key, data, slot);
  table.store(slot, key, make_board_move(77, 76, false), 55, 5, 10, BOUND_EXACT);
  table.clear();
  EXPECT_FALSE(table.probe(key, data, slot));
  // The new game's entry in the same place, then as many games as there are numbers.
  table.store(slot, key, make_board_move(27, 26, false), 66, 6, 3, BOUND_LOWER);
  ASSERT_TRUE(table.probe(key, data, slot));
  EXPECT_EQ(data.score, 66);
  for (int game = 0; game < 65536; ++game) table.clear();
  EXPECT_FALSE(table.probe(key, data, slot));
  EXPECT_EQ(table.hashfull(), 0);
}

TEST(HashTable, AStoreWithoutAMoveKeepsTheMoveOfTheSamePosition) {
  HashTable table;
  ASSERT_TRUE(table.resize(1));
  const std::uint64_t key = key_with_check(7);
  TTData data;
  TTSlot* slot = nullptr;
  table.probe(key, data, slot);
  table.store(slot, key, make_board_move(77, 76, false), 10, 10, 4, BOUND_LOWER);
  table.probe(key, data, slot);
  table.store(slot, key, NO_MOVE, -20, 10, 6, BOUND_UPPER);
  ASSERT_TRUE(table.probe(key, data, slot));
  EXPECT_EQ(data.move, make_board_move(77, 76, false));
  EXPECT_EQ(data.score, -20);
  EXPECT_EQ(data.depth, 6);
}

TEST(HashTable, AnEntryHalfRewrittenReadsAsAMiss) {
  HashTable table;
  ASSERT_TRUE(table.resize(1));
  const std::uint64_t first = key_with_check(11), second = key_with_check(12);
  TTData data;
  TTSlot* slot = nullptr;
  table.probe(first, data, slot);
  table.store(slot, first, make_board_move(77, 76, false), 100, 50, 8, BOUND_EXACT);
  const std::uint64_t first_key_word = slot->key_word;
  // Another position written over the same entry, its key word not yet.
  table.store(slot, second, make_board_move(33, 34, false), -100, -50, 12, BOUND_EXACT);
  slot->key_word = first_key_word;
  TTSlot* where = nullptr;
  EXPECT_FALSE(table.probe(first, data, where));
  EXPECT_FALSE(table.probe(second, data, where));
}

// Each position's data is a function of its key, so any hit can be checked.
MoveWord move_of(std::uint64_t key) { return static_cast<MoveWord>((key * 0x9E3779B97F4A7C15u) >> 40) | 1; }
int score_of(std::uint64_t key) { return static_cast<int>(key % 20000) - 10000; }

TEST(HashTableThreads, ConcurrentWritersNeverMixTwoPositions) {
  HashTable table;
  ASSERT_TRUE(table.resize(1));
  constexpr int THREADS = 4;
  std::atomic<int> mixed{0}, hits{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([&, t] {
      std::mt19937_64 rng(static_cast<std::uint64_t>(t) + 1);
      for (int i = 0; i < 200000; ++i) {
        // 64 checks on 64 clusters: the threads meet on the same entries all the time.
        const std::uint64_t key = (rng() % 64 + 1) << 32 | (rng() & 63);
        TTData data;
        TTSlot* slot = nullptr;
        if (table.probe(key, data, slot)) {
          ++hits;
          if (data.move != move_of(key) || data.score != score_of(key) || data.eval != -score_of(key)) ++mixed;
        } else {
          table.store(slot, key, move_of(key), score_of(key), -score_of(key), static_cast<int>(key & 15),
                      BOUND_EXACT);
        }
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_GT(hits.load(), 0);
}

}  // namespace
}  // namespace engine
