// The search's evaluation face: the net's score along the path of the moves
// it is told, whatever else is made and taken back on the board (legality
// tests, mate searches), and the classical score without a net.
#include "engine/evaluator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "engine/mate/dfpn.h"
#include "engine/movegen.h"
#include "support/engine_playout.h"
#include "support/known_positions.h"
#include "support/sfen_position.h"

namespace engine {
namespace {

const nnue::Net& test_net() {
  static const std::unique_ptr<nnue::Net> net = nnue::random_net(5);
  return *net;
}

// The net's score on `b` from sums computed from the board alone.
int from_scratch(const nnue::Net& net, const Board& b) {
  alignas(64) std::int16_t sums[2][nnue::L1];
  nnue::full_sums(net, b, b.side, sums[0]);
  nnue::full_sums(net, b, b.side ^ 1, sums[1]);
  return std::clamp(nnue::forward_plain(net, sums[0], sums[1]), -15000, 15000);
}

// Seeded random games, each move told to the evaluator; at every position a
// legal-move generation and a small df-pn search make and take back moves on
// the board untold. With `net` the score must be the net's on that board,
// without it the classical one; so again on the way back.
void check_games(const nnue::Net* net) {
  std::mt19937 rng(17);
  static MoveList list;
  Evaluator evaluator;
  for (const char* sfen : known_sfens) {
    const SfenPosition s = from_sfen(sfen);
    Board b;
    set_board(b, s.position, s.side);
    evaluator.start(net, b);
    const auto expected = [&] { return net != nullptr ? from_scratch(*net, b) : evaluate(b); };
    std::vector<std::pair<MoveWord, Undo>> line;
    for (int ply = 0; ply < 60; ++ply) {
      generate_legal(b, list);
      if (list.count == 0) break;
      DfpnLimits limits;
      limits.node_limit = 200;
      std::atomic<bool> stop{false};
      dfpn(b, limits, stop);
      const std::span<const MoveWord> moves(list.moves, static_cast<std::size_t>(list.count));
      line.emplace_back(random_move_preferring_captures(b, moves, rng), Undo{});
      make_move(b, line.back().first, line.back().second);
      evaluator.moved(b, line.back().first, line.back().second);
      ASSERT_EQ(evaluator.evaluate(b), expected()) << sfen << " ply " << ply;
    }
    while (!line.empty()) {
      unmake_move(b, line.back().first, line.back().second);
      evaluator.unmoved();
      line.pop_back();
      ASSERT_EQ(evaluator.evaluate(b), expected()) << sfen << " back at " << line.size();
    }
  }
}

TEST(Evaluator, NetScoresThePathOfTheMovesItIsToldAlone) { check_games(&test_net()); }

TEST(Evaluator, WithoutANetScoresClassically) { check_games(nullptr); }

// One evaluator serves search after search: started again on another board,
// with another net or none, it scores that one.
TEST(Evaluator, StartedAgainForgetsTheLastPath) {
  const std::unique_ptr<nnue::Net> other = nnue::random_net(6);
  Evaluator evaluator;
  const nnue::Net* const nets[] = {&test_net(), other.get(), nullptr, &test_net()};
  for (const nnue::Net* net : nets)
    for (const char* sfen : known_sfens) {
      const SfenPosition s = from_sfen(sfen);
      Board b;
      set_board(b, s.position, s.side);
      evaluator.start(net, b);
      EXPECT_EQ(evaluator.evaluate(b), net != nullptr ? from_scratch(*net, b) : evaluate(b)) << sfen;
    }
}

}  // namespace
}  // namespace engine
