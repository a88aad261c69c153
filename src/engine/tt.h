// The hash table shared by every search thread.
//
// An entry is two 64-bit words written and read with relaxed atomic accesses: the
// data word (move, score, static evaluation) and the key word (key check,
// game, depth, age and bound) stored XORed with the data word. A reader that
// meets an entry half rewritten by another thread decodes a key check that does
// not match, so a torn entry reads as a miss, never as another position's data.
//
// The game is the number of the game that wrote the entry. A new game takes
// the next number, and entries of other games read as empty: forgetting a
// large table costs nothing when a game starts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/board.h"

namespace engine {

enum Bound : std::uint8_t { BOUND_NONE = 0, BOUND_UPPER = 1, BOUND_LOWER = 2, BOUND_EXACT = 3 };

// One entry as read from the table.
struct TTData {
  MoveWord move = NO_MOVE;
  int score = 0;
  int eval = 0;
  int depth = 0;
  Bound bound = BOUND_NONE;
};

// Plain words, so that the table can be cleared with memset; every access
// while threads search goes through std::atomic_ref.
struct TTSlot {
  std::uint64_t key_word;   // (check << 32 | game << 16 | depth << 8 | age << 2 | bound) ^ data_word
  std::uint64_t data_word;  // move | score << 32 | eval << 48
};
static_assert(sizeof(TTSlot) == 16);

class HashTable {
 public:
  HashTable() = default;
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;
  ~HashTable();

  // A new, empty table of at most `mb` megabytes (rounded down to a power of
  // two of clusters). False when the memory cannot be had: the old table then
  // stays as it was.
  bool resize(int mb);
  // Forgets every entry (a new game).
  void clear();
  int megabytes() const { return static_cast<int>((slot_count_ * sizeof(TTSlot)) >> 20); }

  // Starts a new search: entries of earlier searches become the first to go.
  void new_search() { age_ = static_cast<std::uint8_t>((age_ + 1) & 63); }

  void prefetch(std::uint64_t key) const { __builtin_prefetch(cluster(key)); }

  // The entry of `key`: true with its data when present. `slot` is where
  // store() should write for this key (the entry itself or the one to replace).
  bool probe(std::uint64_t key, TTData& data, TTSlot*& slot) const;
  void store(TTSlot* slot, std::uint64_t key, MoveWord move, int score, int eval, int depth, Bound bound);

  // Per mille of the first thousand entries written in the current search.
  int hashfull() const;

 private:
  static constexpr int CLUSTER = 4;  // entries per 64-byte cache line
  void touch_pages();
  TTSlot* cluster(std::uint64_t key) const { return &slots_[(key & mask_) * CLUSTER]; }

  void* memory_ = nullptr;  // the allocation, slots_ aligned within it
  TTSlot* slots_ = nullptr;
  std::size_t slot_count_ = 0;
  std::uint64_t mask_ = 0;  // over clusters
  std::uint8_t age_ = 0;
  std::uint16_t game_ = 0;
};

}  // namespace engine
