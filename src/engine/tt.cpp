#include "engine/tt.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/mman.h>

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

Decoded decode(TTSlot& slot) {
  const std::uint64_t data = load(slot.data_word);
  const std::uint64_t meta = load(slot.key_word) ^ data;
  return {static_cast<std::uint32_t>(meta >> 32), static_cast<std::int8_t>(meta >> 8),
          static_cast<std::uint8_t>(meta), data};
}

}  // namespace

HashTable::~HashTable() { std::free(slots_); }

// The table lies on 2 MB pages where the kernel grants them: a probe at a
// random address then rarely misses the TLB as well as the cache.
bool HashTable::resize(int mb) {
  std::size_t bytes = static_cast<std::size_t>(std::clamp(mb, 1, 65536)) << 20;
  std::size_t clusters = 1;
  while (clusters * 2 * CLUSTER * sizeof(TTSlot) <= bytes) clusters *= 2;
  bytes = clusters * CLUSTER * sizeof(TTSlot);
  constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;
  // A smaller table still keeps each 64-byte cluster on one cache line.
  constexpr std::size_t CACHE_LINE = CLUSTER * sizeof(TTSlot);
  void* memory = std::aligned_alloc(bytes >= HUGE_PAGE ? HUGE_PAGE : CACHE_LINE, bytes);
  if (memory == nullptr) return false;
  if (bytes >= HUGE_PAGE) madvise(memory, bytes, MADV_HUGEPAGE);
  std::free(slots_);
  slots_ = static_cast<TTSlot*>(memory);
  slot_count_ = clusters * CLUSTER;
  mask_ = clusters - 1;
  clear();
  return true;
}

void HashTable::clear(int threads) {
  age_ = 0;
  const std::size_t bytes = slot_count_ * sizeof(TTSlot);
  // All zero: every entry empty. A large table is cleared in parallel.
  const std::size_t parts = bytes >= (std::size_t{256} << 20) ? static_cast<std::size_t>(std::max(1, threads)) : 1;
  if (parts == 1) {
    std::memset(static_cast<void*>(slots_), 0, bytes);
    return;
  }
  const std::size_t share = slot_count_ / parts;
  std::vector<std::thread> clearing;
  for (std::size_t i = 0; i < parts; ++i) {
    const std::size_t first = i * share, count = i + 1 == parts ? slot_count_ - first : share;
    clearing.emplace_back([this, first, count] {
      std::memset(static_cast<void*>(slots_ + first), 0, count * sizeof(TTSlot));
    });
  }
  for (std::thread& t : clearing) t.join();
}

bool HashTable::probe(std::uint64_t key, TTData& data, TTSlot*& slot) const {
  TTSlot* c = cluster(key);
  const auto check = static_cast<std::uint32_t>(key >> 32);
  Decoded entries[CLUSTER];
  for (int i = 0; i < CLUSTER; ++i) {
    entries[i] = decode(c[i]);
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
  const Decoded old = decode(*slot);
  if (move == NO_MOVE && old.check == check) move = static_cast<MoveWord>(old.data);
  if (old.check != check || bound == BOUND_EXACT || depth + 2 >= old.depth || (old.age_bound >> 2) != age_) {
    const std::uint64_t data = static_cast<std::uint64_t>(move) |
                               static_cast<std::uint64_t>(static_cast<std::uint16_t>(score)) << 32 |
                               static_cast<std::uint64_t>(static_cast<std::uint16_t>(eval)) << 48;
    const auto stored_depth = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(depth, -1, 127)));
    const std::uint64_t meta = static_cast<std::uint64_t>(check) << 32 |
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
    const Decoded e = decode(slots_[i]);
    if (e.age_bound != 0 && (e.age_bound >> 2) == (age_ & 63)) ++used;
  }
  return static_cast<int>(used * 1000 / std::max<std::size_t>(n, 1));
}

}  // namespace engine
