#include "engine/tt.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/large_pages.h"

namespace engine {

namespace {

using Word = std::atomic_ref<std::uint64_t>;

std::uint64_t load(std::uint64_t& word) { return Word(word).load(std::memory_order_relaxed); }
void save(std::uint64_t& word, std::uint64_t value) { Word(word).store(value, std::memory_order_relaxed); }

struct Decoded {
  std::uint32_t check;
  int depth;
  std::uint8_t age_bound;  // age << 2 | bound; 0: empty
  std::uint64_t data;
};

// An entry of another game decodes as an empty one.
Decoded decode(TTSlot& slot, std::uint16_t game) {
  const std::uint64_t data = load(slot.data_word);
  const std::uint64_t meta = load(slot.key_word) ^ data;
  if (static_cast<std::uint16_t>(meta >> 16) != game) return {0, 0, 0, 0};
  return {static_cast<std::uint32_t>(meta >> 32), static_cast<std::int8_t>(meta >> 8),
          static_cast<std::uint8_t>(meta), data};
}

}  // namespace

HashTable::~HashTable() { std::free(memory_); }

// The table lies on 2 MB pages where the kernel grants them, so that a probe
// at a random address rarely misses the TLB as well as the cache.
bool HashTable::resize(int mb) {
  std::size_t bytes = static_cast<std::size_t>(std::clamp(mb, 1, 65536)) << 20;
  std::size_t clusters = 1;
  while (clusters * 2 * CLUSTER * sizeof(TTSlot) <= bytes) clusters *= 2;
  bytes = clusters * CLUSTER * sizeof(TTSlot);
  constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;
  // A smaller table still keeps each 64-byte cluster on one cache line.
  const std::size_t align = bytes >= HUGE_PAGE ? HUGE_PAGE : CLUSTER * sizeof(TTSlot);
  void* memory = std::calloc(bytes + align, 1);
  if (memory == nullptr) return false;
  const auto start = (reinterpret_cast<std::uintptr_t>(memory) + align - 1) & ~(align - 1);
  if (bytes >= HUGE_PAGE) advise_large_pages(reinterpret_cast<void*>(start), bytes);
  std::free(memory_);
  memory_ = memory;
  slots_ = reinterpret_cast<TTSlot*>(start);
  slot_count_ = clusters * CLUSTER;
  mask_ = clusters - 1;
  age_ = 0;
  game_ = 0;
  touch_pages();
  return true;
}

// The kernel zeroes a page the first time it is written. Done here, with a
// few threads for a large table, that costs the resize (before the engine
// says it is ready), not the first searches' clock.
void HashTable::touch_pages() {
  const std::size_t bytes = slot_count_ * sizeof(TTSlot);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t parts = bytes >= (std::size_t{256} << 20) ? std::min(cores, 8u) : 1;
  const std::size_t share = slot_count_ / parts;
  auto touch = [this](std::size_t first, std::size_t count) {
    std::memset(static_cast<void*>(slots_ + first), 0, count * sizeof(TTSlot));
  };
  std::vector<std::thread> helpers;
  for (std::size_t i = 1; i < parts; ++i) helpers.emplace_back(touch, i * share, i + 1 == parts ? slot_count_ - i * share : share);
  touch(0, parts == 1 ? slot_count_ : share);
  for (std::thread& t : helpers) t.join();
}

void HashTable::clear() {
  age_ = 0;
  if (++game_ == 0) {
    // Every number has been used: the entries of the game that had this one
    // would come back, so once in 65536 games the table is wiped.
    std::memset(static_cast<void*>(slots_), 0, slot_count_ * sizeof(TTSlot));
  }
}

bool HashTable::probe(std::uint64_t key, TTData& data, TTSlot*& slot) const {
  TTSlot* c = cluster(key);
  const auto check = static_cast<std::uint32_t>(key >> 32);
  Decoded entries[CLUSTER];
  for (int i = 0; i < CLUSTER; ++i) {
    entries[i] = decode(c[i], game_);
    if (entries[i].check == check && entries[i].age_bound != 0) {
      slot = &c[i];
      data.move = static_cast<MoveWord>(entries[i].data);
      data.score = static_cast<std::int16_t>(entries[i].data >> 32);
      data.eval = static_cast<std::int16_t>(entries[i].data >> 48);
      data.depth = entries[i].depth;
      data.bound = static_cast<Bound>(entries[i].age_bound & 3);
      return true;
    }
  }
  // The victim: an empty entry, else the shallowest, entries of older searches first.
  slot = c;
  int worst = 1 << 30;
  for (int i = 0; i < CLUSTER; ++i) {
    const int entry_age = (age_ - (entries[i].age_bound >> 2)) & 63;
    const int worth = entries[i].age_bound == 0 ? -1000 : entries[i].depth - 4 * entry_age;
    if (worth < worst) {
      worst = worth;
      slot = &c[i];
    }
  }
  return false;
}

void HashTable::store(TTSlot* slot, std::uint64_t key, MoveWord move, int score, int eval, int depth,
                      Bound bound) {
  const auto check = static_cast<std::uint32_t>(key >> 32);
  const Decoded old = decode(*slot, game_);
  if (move == NO_MOVE && old.check == check) move = static_cast<MoveWord>(old.data);
  if (old.check != check || bound == BOUND_EXACT || depth + 2 >= old.depth || (old.age_bound >> 2) != age_) {
    const std::uint64_t data = static_cast<std::uint64_t>(move) |
                               static_cast<std::uint64_t>(static_cast<std::uint16_t>(score)) << 32 |
                               static_cast<std::uint64_t>(static_cast<std::uint16_t>(eval)) << 48;
    const auto stored_depth = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(depth, -1, 127)));
    const std::uint64_t meta = static_cast<std::uint64_t>(check) << 32 | static_cast<std::uint64_t>(game_) << 16 |
                               static_cast<std::uint64_t>(stored_depth) << 8 |
                               static_cast<std::uint64_t>((age_ & 63) << 2 | bound);
    save(slot->data_word, data);
    save(slot->key_word, meta ^ data);
  }
}

int HashTable::hashfull() const {
  int used = 0;
  const std::size_t n = std::min<std::size_t>(1000, slot_count_);
  for (std::size_t i = 0; i < n; ++i) {
    const Decoded e = decode(slots_[i], game_);
    if (e.age_bound != 0 && (e.age_bound >> 2) == (age_ & 63)) ++used;
  }
  return static_cast<int>(used * 1000 / std::max<std::size_t>(n, 1));
}

}  // namespace engine
