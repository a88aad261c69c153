#include "rules/perft.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "rules/notation.h"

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
  std::memcpy(start_position, position, sizeof(Position));
  start_ply = side;
  std::array<std::uint8_t, GAME_RECORD_SIZE> record{};
  Position before;
  std::memcpy(before, position, sizeof(Position));

  EXPECT_EQ(perft(position, record.data(), side, c.depth), c.nodes);
  EXPECT_EQ(std::memcmp(position, before, sizeof(Position)), 0);
  EXPECT_EQ(record[2 * side], 0) << "the record's terminator is restored";
}

constexpr const char* start = "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1";
constexpr const char* festival = "l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1";
constexpr const char* max_moves = "R8/2K1S1SSk/4B4/9/9/9/9/9/1L1L1L3 b RBGSNLP3g3n17p 1";
constexpr const char* middle_game =
    "8l/1l+R2P3/p2pBG1pp/kps1p4/Nn1P2G2/P1P1P2PP/1PS6/1KSG3+r1/LN2+p3L w Sbgn3p 124";

INSTANTIATE_TEST_SUITE_P(Published, PerftTest,
                         testing::Values(PerftCase{start, 0, 1}, PerftCase{start, 1, 30},
                                         PerftCase{start, 2, 900}, PerftCase{start, 3, 25470},
                                         PerftCase{start, 4, 719731}, PerftCase{festival, 1, 207},
                                         PerftCase{festival, 2, 28684}, PerftCase{festival, 3, 4809015},
                                         PerftCase{max_moves, 1, 593}, PerftCase{max_moves, 2, 105677},
                                         PerftCase{middle_game, 1, 178}, PerftCase{middle_game, 2, 18041},
                                         PerftCase{middle_game, 3, 2552846}));

}  // namespace
