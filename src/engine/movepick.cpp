/*
 * Orders a node's moves for the search. score_moves writes one integer per move into the list,
 * placing the hash move, captures, promotions and killers in bands set by powers of two. pick then
 * reads those scores and hands the moves out one at a time. Scoring must come before the first
 * pick, and pick reorders the list in place, so the entries before i are the moves already tried.
 */
#include "engine/movepick.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/attacks.h"

namespace engine {

void score_moves(const Board& b, const History& history, const OrderingHints& hints, bool captures_only,
                 MoveList& list) {
  for (int i = 0; i < list.count; ++i) {
    const MoveWord m = list.moves[i];
    int s;
    if (m == hints.tt_move) {
      s = 1 << 30;
    } else if (!move_is_drop(m) && b.sq[move_to(m)] != 0) {
      const int victim = piece_value(b.sq[move_to(m)]);
      // A king's capture counts as attacker 0, so it keeps the full victim term and is not sent to
      // see.
      const int attacker = std::abs(b.sq[move_from(m)]) == OU ? 0 : piece_value(b.sq[move_from(m)]);
      s = 1 << 28;
      s += victim * 16 - attacker / 16 + (move_promotes(m) ? 500 : 0);
      if (!captures_only && attacker > victim && see(b, m) < 0) s = (1 << 20) + victim;
    } else if (move_promotes(m)) {
      s = (1 << 27) + piece_value(b.sq[move_from(m)]);
    } else if (m == hints.killers[0]) {
      s = (1 << 26) + 2;
    } else if (m == hints.killers[1]) {
      s = (1 << 26) + 1;
    } else if (m == hints.counter) {
      s = 1 << 26;
    } else {
      s = history.quiet_score(b, hints.earlier, m, history_piece(b, m));
    }
    list.scores[i] = s;
  }
}

namespace {

std::uint64_t order_key(const MoveList& list, int j) {
  // Flipping the sign bit makes signed scores compare as unsigned: -1 becomes 0x7fffffff, just
  // below 0 at 0x80000000. The inverted move in the low half lets the lower move word win ties.
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(list.scores[j]) ^ 0x80000000u) << 32) |
         static_cast<std::uint32_t>(~list.moves[j]);
}

}  // namespace

// Selection for the first few moves (most nodes cut early), then one sort.
MoveWord pick(MoveList& list, int i) {
  constexpr int SELECT = 6;
  // Runs once, when i reaches 6; later calls rely on this order, so that index must not be
  // skipped.
  if (i == SELECT && list.count - i > 1) {
    std::uint64_t packed[MAX_MOVES];
    const int n = list.count - i;
    for (int j = 0; j < n; ++j) packed[j] = order_key(list, i + j);
    std::sort(packed, packed + n, [](std::uint64_t x, std::uint64_t y) { return x > y; });
    for (int j = 0; j < n; ++j) {
      list.moves[i + j] = ~static_cast<MoveWord>(packed[j]);
      list.scores[i + j] = static_cast<int>(static_cast<std::uint32_t>(packed[j] >> 32) ^ 0x80000000u);
    }
  }
  if (i >= SELECT) return list.moves[i];
  int best = i;
  std::uint64_t top = order_key(list, i);
  for (int j = i + 1; j < list.count; ++j) {
    const std::uint64_t key = order_key(list, j);
    if (key > top) {
      top = key;
      best = j;
    }
  }
  std::swap(list.moves[i], list.moves[best]);
  std::swap(list.scores[i], list.scores[best]);
  return list.moves[i];
}

}  // namespace engine
