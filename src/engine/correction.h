// Correction history: how far the searches of earlier nodes came out from
// their static evaluations, kept by a few features of the position (the
// hands and pawn files; the pieces around the two kings). The search moves
// a node's static evaluation by what similar positions found, which the net
// misjudges in the same way from one position to the next.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/board.h"

namespace engine {

struct CorrectionHistory {
  static constexpr int SIZE = 1 << 14;          // entries a table and side
  static constexpr int GRAIN = 16;              // an entry counts 1/GRAIN of a centipawn
  static constexpr int ENTRY_LIMIT = 400;       // centipawns one entry may say
  static constexpr int CORRECTION_LIMIT = 300;  // centipawns the tables together may move an evaluation
  static constexpr int TABLES = 2;

  std::int16_t entries[TABLES][2][SIZE];

  void clear() { std::memset(entries, 0, sizeof entries); }

  // The entries that speak for the position, one a table.
  struct Slots {
    int index[TABLES];
  };
  static Slots slots(const Board& b);

  // The static evaluation `raw` of the side to move, corrected.
  int corrected(const Board& b, int raw) const { return apply(raw, sum(b.side, slots(b))); }

  // After a search of `depth` found `score` where the static evaluation said `raw`
  // (both the side to move's): each entry moves toward the difference, further
  // the deeper the search, and never past it or past its limit.
  void update(const Board& b, int raw, int score, int depth) {
    const Slots s = slots(b);
    for (int t = 0; t < TABLES; ++t) move_entry(entries[t][b.side][s.index[t]], score - raw, depth);
  }

  // The mean of the entries, in centipawns, clamped: each entry aims at the
  // whole difference, so the mean never goes past the differences it saw.
  int sum(int side, const Slots& s) const {
    int total = 0;
    for (int t = 0; t < TABLES; ++t) total += entries[t][side][s.index[t]];
    return std::clamp(total / (GRAIN * TABLES), -CORRECTION_LIMIT, CORRECTION_LIMIT);
  }

  // An evaluation moved by `correction`, kept clear of the mate scores.
  static int apply(int raw, int correction) { return std::clamp(raw + correction, -20000, 20000); }

  // One entry moved a share of the way toward `diff` centipawns: an average
  // that weighs deeper searches more.
  static void move_entry(std::int16_t& e, int diff, int depth) {
    const int target = std::clamp(diff, -ENTRY_LIMIT, ENTRY_LIMIT) * GRAIN;
    const int weight = std::min(depth + 1, 16);
    e = static_cast<std::int16_t>((e * (256 - weight) + target * weight) / 256);
  }
};
static_assert(CorrectionHistory::ENTRY_LIMIT * CorrectionHistory::GRAIN < 32768);

namespace correction_detail {

constexpr std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 31;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 29;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 32;
  return x;
}

}  // namespace correction_detail

inline CorrectionHistory::Slots CorrectionHistory::slots(const Board& b) {
  using correction_detail::mix;
  Slots s;
  // The hands and the files with pawns: the material and what can be dropped where.
  std::uint64_t hands[2];
  std::memcpy(hands, b.hand, sizeof hands);
  const std::uint64_t files = b.pawn_files[0] | static_cast<std::uint64_t>(b.pawn_files[1]) << 16;
  s.index[0] = static_cast<int>(mix(hands[0] ^ mix(hands[1] ^ mix(files))) & (SIZE - 1));
  // Each king's square and the eight squares around it (walls included).
  std::uint64_t shelter = 0;
  for (int side = 0; side < 2; ++side) {
    const int k = b.king[side];
    std::uint64_t around = static_cast<std::uint64_t>(k);
    if (k != 0)
      for (int d : {-12, -11, -10, -1, 1, 10, 11, 12})
        around = around * 0x100000001b3ull ^ static_cast<std::uint8_t>(b.sq[k + d]);
    shelter = mix(shelter ^ around);
  }
  s.index[1] = static_cast<int>(shelter & (SIZE - 1));
  return s;
}

}  // namespace engine
