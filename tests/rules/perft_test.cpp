/*
 * Walks the move tree with perft from known positions and compares the node counts with published
 * totals. Each case parses its SFEN, makes the result the global replay origin, runs the search,
 * then checks that the position and the record's first free byte are as they were before.
 */
#include "rules/perft.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "rules/notation.h"
#include "support/known_positions.h"

namespace {

struct PerftCase {
  const char* sfen;
  int depth;
  std::uint64_t nodes;
};

void PrintTo(const PerftCase& c, std::ostream* out) { *out << c.sfen << " depth " << c.depth; }

class PerftTest : public testing::TestWithParam<PerftCase> {};

// The deeper published figures are checked by bench/perft_bench.cpp.
TEST_P(PerftTest, CountsThePublishedNodes) {
  const PerftCase& c = GetParam();
  Position position;
  int side = 0;
  int move_number = 0;
  ASSERT_EQ(parse_sfen(c.sfen, position, side, move_number), PARSE_OK);
  // The rules replay a record from these globals, so they must hold the parsed position before the
  // search. The side serves as the ply number too, since a ply's parity tells who moves.
  std::memcpy(start_position, position, sizeof(Position));
  start_ply = side;
  std::array<std::uint8_t, GAME_RECORD_SIZE> record{};
  Position before;
  std::memcpy(before, position, sizeof(Position));

  EXPECT_EQ(perft(position, record.data(), side, c.depth), c.nodes);
  EXPECT_EQ(std::memcmp(position, before, sizeof(Position)), 0);
  // A ply takes two bytes, so with gote to move the search starts at ply 1, which is byte 2.
  EXPECT_EQ(record[2 * side], 0) << "the record's terminator is restored";
}

INSTANTIATE_TEST_SUITE_P(
    Published, PerftTest,
    testing::Values(PerftCase{start_sfen, 0, 1}, PerftCase{start_sfen, 1, 30}, PerftCase{start_sfen, 2, 900},
                    PerftCase{start_sfen, 3, 25470}, PerftCase{start_sfen, 4, 719731},
                    PerftCase{festival_sfen, 1, 207}, PerftCase{festival_sfen, 2, 28684},
                    PerftCase{festival_sfen, 3, 4809015}, PerftCase{max_moves_sfen, 1, 593},
                    PerftCase{max_moves_sfen, 2, 105677}, PerftCase{middle_game_sfen, 1, 178},
                    PerftCase{middle_game_sfen, 2, 18041}, PerftCase{middle_game_sfen, 3, 2552846}));

}  // namespace
