// The search board's attack tests against two other sources on random
// playouts: the rules' attack functions, and the board's own generator (a
// piece attacks a square it could move to).
#include "engine/attacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/movegen.h"
#include "rules/attack.h"
#include "rules/notation.h"

namespace engine {
namespace {

const char* const starts[] = {
    "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1",
    "l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1",
    "8l/1l+R2P3/p2pBG1pp/kps1p4/Nn1P2G2/P1P1P2PP/1PS6/1KSG3+r1/LN2+p3L w Sbgn3p 124",
    // Promoted sliders and lances in the open.
    "4k4/1+B5+R1/9/2L3l2/9/9/2+r3+b2/9/4K4 b GSNPgsnp 1",
};

// The exchange value cheapest_attacker reports for a piece code.
int exchange_value(int piece) { return std::abs(piece) == OU ? 100000 : piece_value(piece); }

// Per square, the squares of the pieces of `by` with a board move onto it,
// from the generator run for `by` (only squares `by` does not hold get any).
std::vector<std::vector<int>> movers_onto(const Board& b, int by) {
  Board as_by = b;
  as_by.side = by;
  MoveList list;
  generate(as_by, GenMode::all, true, list);
  std::vector<std::vector<int>> movers(BOARD_SIZE);
  for (int i = 0; i < list.count; ++i) {
    const MoveWord m = list.moves[i];
    if (move_is_drop(m)) continue;
    std::vector<int>& at = movers[move_to(m)];
    if (std::find(at.begin(), at.end(), move_from(m)) == at.end()) at.push_back(move_from(m));
  }
  return movers;
}

bool holds(const Board& b, int s, int by) { return by == SENTE ? b.sq[s] > 0 : b.sq[s] < 0; }

TEST(Attacks, AgreeWithTheRulesAndTheGeneratorOnRandomPlayouts) {
  std::mt19937 rng(20261221);
  int nodes = 0;
  int captures = 0;
  int drops = 0;
  for (const char* sfen : starts) {
    for (int game = 0; game < 8; ++game) {
      Position position;
      int side = 0, move_number = 1;
      ASSERT_EQ(parse_sfen(sfen, position, side, move_number), PARSE_OK) << sfen;
      Board b;
      set_board(b, position, side);
      for (int ply = 0; ply < 120; ++ply) {
        to_position(b, position);
        for (int by = 0; by < 2; ++by) {
          const std::vector<std::vector<int>> movers = movers_onto(b, by);
          for (int s : board_squares) {
            const int rules = by == SENTE ? attacked_by_sente(position, rules_square[s])
                                          : attacked_by_gote(position, rules_square[s]);
            ASSERT_EQ(attacked(b, s, by), rules != 0) << sfen << " ply " << ply << " square " << s;
            const int cheapest = cheapest_attacker(b, s, by);
            ASSERT_EQ(cheapest != 0, rules != 0) << sfen << " ply " << ply << " square " << s;
            if (holds(b, s, by)) continue;
            // Off `by`'s own pieces, attacking a square is being able to move there.
            int least = 0;
            for (int q : movers[s]) {
              const int v = exchange_value(b.sq[q]);
              if (least == 0 || v < least) least = v;
            }
            ASSERT_EQ(cheapest, least) << sfen << " ply " << ply << " square " << s;
          }
          // The checkers of a king: every attacker when one or two, else two of them.
          const int k = b.king[by ^ 1];
          if (k == 0) continue;
          int found[2];
          const int n = find_checkers(b, k, by, found);
          const std::vector<int>& all = movers[k];
          ASSERT_EQ(n, std::min<int>(2, static_cast<int>(all.size()))) << sfen << " ply " << ply;
          for (int i = 0; i < n; ++i) EXPECT_NE(std::find(all.begin(), all.end(), found[i]), all.end());
        }

        // Exchange values of the legal moves: a capture gains at most its
        // victim and loses at most the mover; a move onto a square the
        // opponent cannot take back on gains exactly the victim. A drop, by
        // the same bounds, is even or loses at most the dropped piece.
        MoveList legal;
        generate_legal(b, legal);
        ++nodes;
        if (legal.count == 0) break;
        for (int i = 0; i < legal.count; ++i) {
          const MoveWord m = legal.moves[i];
          if (move_is_drop(m)) {
            const int value = drop_see(b, m);
            EXPECT_EQ(see(b, m), 0);
            EXPECT_LE(value, 0) << sfen << " ply " << ply << " move " << std::hex << m;
            EXPECT_GE(value, -piece_value(move_drop_kind(m)))
                << sfen << " ply " << ply << " move " << std::hex << m;
            if (!attacked(b, move_to(m), b.side ^ 1)) {
              EXPECT_EQ(value, 0) << sfen << " ply " << ply << " move " << std::hex << m;
            }
            ++drops;
            continue;
          }
          const int victim = b.sq[move_to(m)] == 0 ? 0 : piece_value(b.sq[move_to(m)]);
          const int mover = exchange_value(b.sq[move_from(m)]);
          const int value = see(b, m);
          EXPECT_LE(value, victim) << sfen << " ply " << ply << " move " << std::hex << m;
          EXPECT_GE(value, victim - mover) << sfen << " ply " << ply << " move " << std::hex << m;
          Undo u;
          make_move(b, m, u);
          const bool retaken = attacked(b, move_to(m), b.side);
          unmake_move(b, m, u);
          if (!retaken) {
            EXPECT_EQ(value, victim) << sfen << " ply " << ply << " move " << std::hex << m;
          }
          if (victim != 0) ++captures;
        }
        const MoveWord pick = legal.moves[rng() % static_cast<unsigned>(legal.count)];
        Undo u;
        make_move(b, pick, u);
      }
    }
  }
  EXPECT_GT(nodes, 2000);
  EXPECT_GT(captures, 5000);
  EXPECT_GT(drops, 5000);
}

// Lines stop at the first piece, whoever's it is, and run to the board's edge.
TEST(Attacks, SlidersAreBlockedByTheFirstPieceOnTheirLine) {
  Position position;
  int side = 0, move_number = 1;
  // A sente rook on 9i, a gote pawn on 9e, the gote king on 1a.
  ASSERT_EQ(parse_sfen("8k/9/9/9/p8/9/9/9/R3K4 b - 1", position, side, move_number), PARSE_OK);
  Board b;
  set_board(b, position, side);
  const auto at = [](int file, int rank) { return static_cast<int>(internal_square[file + 9 * (rank - 1)]); };
  EXPECT_TRUE(attacked(b, at(9, 5), SENTE));   // the pawn itself
  EXPECT_FALSE(attacked(b, at(9, 4), SENTE));  // behind it
  EXPECT_TRUE(attacked(b, at(5, 9), SENTE));   // along the rank up to the own king
  EXPECT_FALSE(attacked(b, at(3, 9), SENTE));  // beyond the own king
  EXPECT_EQ(cheapest_attacker(b, at(9, 6), SENTE), piece_value(HI));
}

}  // namespace
}  // namespace engine
