/*
 * Counts the leaves of the legal move tree with perft and perft_by_move and compares them with
 * published totals for positions given in SFEN. Each test first parses its position, then copies
 * it to the global start_position and sets start_ply to the side to move, because the game record
 * is read from that origin. Counting must leave the board and the record's end as they were. The
 * split by first move is checked again against gen_legal_moves and against perft one ply lower,
 * then with stop already set and with plies and depths out of range.
 */
#include "rules/perft.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "rules/notation.h"
#include "support/known_positions.h"

namespace {

// `nodes` counts only the positions exactly `depth` plies down: two plies from the start give 30 *
// 30 = 900, without the 30 in between.
struct PerftCase {
  const char* sfen;
  int depth;
  std::uint64_t nodes;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// raw bytes.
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
  // The parity of a ply tells who moves, so a game that gote begins starts at ply 1 and leaves the
  // record's bytes for ply 0 unused.
  start_ply = side;
  std::array<std::uint8_t, GAME_RECORD_SIZE> record{};
  Position before;
  std::memcpy(before, position, sizeof(Position));

  EXPECT_EQ(perft(position, record.data(), side, c.depth), c.nodes);
  EXPECT_EQ(std::memcmp(position, before, sizeof(Position)), 0);
  // A ply takes two bytes, destination first, so the first ply's destination is byte 0 for sente
  // and byte 2 for gote; a zero there ends the record.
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

// Sets up `sfen` as a game's origin with an empty record.
struct PerftGame {
  Position position{};
  int side = 0;
  std::array<std::uint8_t, GAME_RECORD_SIZE> record{};
  // A constructor cannot hold an ASSERT, which returns from its function, so a failed parse is
  // reported and the test runs on.
  explicit PerftGame(const char* sfen) {
    int move_number = 0;
    EXPECT_EQ(parse_sfen(sfen, position, side, move_number), PARSE_OK);
    std::memcpy(start_position, position, sizeof(Position));
    start_ply = side;
  }
};

class PerftByMoveTest : public testing::TestWithParam<PerftCase> {};

// Each move's count is the count below it, and they add up to the whole;
// depths above four plies take the stoppable path.
TEST_P(PerftByMoveTest, SplitsTheCountByFirstMove) {
  const PerftCase& c = GetParam();
  PerftGame game(c.sfen);
  Position before;
  std::memcpy(before, game.position, sizeof(Position));
  const std::atomic<bool> stop{false};
  LegalMoves moves;
  std::array<std::uint64_t, MAX_MOVES> counts{};
  EXPECT_EQ(perft_by_move(game.position, game.record.data(), game.side, c.depth, stop, moves, counts.data()),
            c.nodes);
  EXPECT_EQ(std::memcmp(game.position, before, sizeof(Position)), 0);
  EXPECT_EQ(game.record[2 * game.side], 0) << "the record's terminator is restored";

  LegalMoves expected;
  expected.count = gen_legal_moves(game.record.data(), game.position, expected.from, expected.to,
                                   expected.promote, game.side);
  // Fatal, because the loop below reads both lists by the same index; the order of the moves must
  // agree too.
  ASSERT_EQ(moves.count, expected.count);
  for (int i = 0; i < moves.count; ++i) {
    ASSERT_EQ(moves.from[i], expected.from[i]);
    ASSERT_EQ(moves.to[i], expected.to[i]);
    ASSERT_EQ(moves.promote[i], expected.promote[i]);
    // Each move is played on a fresh copy and recorded over the one before at the same ply, so
    // nothing has to be taken back between rounds. At depth 1 the perft below has depth 0 and
    // gives 1 for each of the 30 moves.
    Position child;
    std::memcpy(child, game.position, sizeof(Position));
    apply_move(child, moves.from[i], moves.to[i], game.side, moves.promote[i]);
    record_ply(game.record.data(), game.side, moves.from[i], moves.to[i], moves.promote[i]);
    EXPECT_EQ(counts[static_cast<std::size_t>(i)],
              perft(child, game.record.data(), game.side + 1, c.depth - 1))
        << "move " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Published, PerftByMoveTest,
                         testing::Values(PerftCase{start_sfen, 1, 30}, PerftCase{start_sfen, 3, 25470},
                                         PerftCase{festival_sfen, 2, 28684},
                                         PerftCase{"8k/9/9/9/9/9/9/9/K8 b - 1", 7, 71819}),
                         [](const testing::TestParamInfo<PerftCase>& info) {
                           // Test names may hold only letters, digits and underscores, which rules
                           // out the SFEN text.
                           return "case" + std::to_string(info.index);
                         });

TEST(PerftByMove, AStopSetBeforehandCountsNothingButListsTheMoves) {
  PerftGame game(start_sfen);
  const std::atomic<bool> stop{true};
  LegalMoves moves;
  std::array<std::uint64_t, MAX_MOVES> counts;
  // Filled with a value other than zero, so that the zeros found below must have been written by
  // the call.
  counts.fill(7);
  EXPECT_EQ(perft_by_move(game.position, game.record.data(), game.side, 6, stop, moves, counts.data()), 0u);
  EXPECT_EQ(moves.count, 30);
  for (int i = 0; i < moves.count; ++i) EXPECT_EQ(counts[static_cast<std::size_t>(i)], 0u);
}

TEST(PerftByMove, DepthsOutsideItsRangeCountNothing) {
  PerftGame game(start_sfen);
  const std::atomic<bool> stop{false};
  std::array<std::uint64_t, MAX_MOVES> counts{};
  struct Bad {
    int ply, depth;
  };
  // Depth 0 is refused here, though perft itself counts 1 for it. From MAX_PLIES - 1 two more
  // plies would end at MAX_PLIES + 1, and -2 is even like a sente ply, so parity alone would not
  // rule it out.
  for (const Bad b :
       {Bad{0, 0}, Bad{0, -1}, Bad{0, PERFT_MAX_DEPTH + 1}, Bad{MAX_PLIES - 1, 2}, Bad{-2, 1}}) {
    LegalMoves moves;
    moves.count = 5;
    EXPECT_EQ(perft_by_move(game.position, game.record.data(), b.ply, b.depth, stop, moves, counts.data()),
              0u)
        << b.ply << " " << b.depth;
    EXPECT_EQ(moves.count, 0) << b.ply << " " << b.depth;
  }
}

}  // namespace
