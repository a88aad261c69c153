// The search board against the rules: equal move sets on random playouts,
// published perft counts, and make/unmake restoring everything.
#include "engine/board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/attacks.h"
#include "engine/game_state.h"
#include "engine/movegen.h"
#include "rules/legal.h"
#include "rules/notation.h"
#include "sfen_position.h"

namespace engine {
namespace {

// The rules' legal moves of a position with no history (start_ply = side).
std::vector<MoveWord> rules_moves(const Position& position, int side) {
  std::memcpy(start_position, position, sizeof(Position));
  start_ply = side;
  std::vector<std::uint8_t> record(GAME_RECORD_SIZE, 0);
  Position copy;
  std::memcpy(copy, position, sizeof copy);
  static int from[MAX_MOVES], to[MAX_MOVES], promote[MAX_MOVES];
  const int n = gen_legal_moves(record.data(), copy, from, to, promote, side);
  std::vector<MoveWord> out;
  Board b;
  set_board(b, position, side);
  for (int i = 0; i < n; ++i) out.push_back(from_engine_move(b, Move{from[i], to[i], promote[i]}));
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<MoveWord> board_moves(Board& b) {
  static MoveList list;
  generate_legal(b, list);
  std::vector<MoveWord> out(list.moves, list.moves + list.count);
  std::sort(out.begin(), out.end());
  return out;
}

bool same_board(const Board& a, const Board& b) {
  return std::memcmp(a.sq, b.sq, sizeof a.sq) == 0 && std::memcmp(a.hand, b.hand, sizeof a.hand) == 0 &&
         a.king[0] == b.king[0] && a.king[1] == b.king[1] && a.side == b.side && a.key == b.key &&
         a.pawn_files[0] == b.pawn_files[0] && a.pawn_files[1] == b.pawn_files[1] && a.material == b.material;
}

const char* const playout_starts[] = {
    "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1",
    "l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1",
    "8l/1l+R2P3/p2pBG1pp/kps1p4/Nn1P2G2/P1P1P2PP/1PS6/1KSG3+r1/LN2+p3L w Sbgn3p 124",
    "R8/2K1S1SSk/4B4/9/9/9/9/9/1L1L1L3 b RBGSNLP3g3n17p 1",
};

// Seeded random playouts: at every node both generators give the same set,
// each move's make/unmake restores the board, and the board stays consistent.
TEST(BoardAgreement, RandomPlayoutsMatchTheRulesAtEveryNode) {
  std::mt19937 rng(20261220);
  int nodes = 0;
  for (const char* sfen : playout_starts) {
    for (int game = 0; game < 12; ++game) {
      SfenPosition s = from_sfen(sfen);
      Board b;
      set_board(b, s.position, s.side);
      for (int ply = 0; ply < 160; ++ply) {
        ASSERT_TRUE(board_ok(b));
        Position now;
        to_position(b, now);
        const std::vector<MoveWord> expected = rules_moves(now, b.side);
        const std::vector<MoveWord> actual = board_moves(b);
        ASSERT_EQ(actual, expected) << sfen << " game " << game << " ply " << ply;
        ++nodes;
        if (actual.empty()) break;
        for (MoveWord m : actual) {
          const Board before = b;
          Undo u;
          make_move(b, m, u);
          ASSERT_TRUE(board_ok(b));
          unmake_move(b, m, u);
          ASSERT_TRUE(same_board(before, b));
        }
        // The hash-move filter accepts every generated move and nothing else.
        static MoveList pseudo;
        generate(b, GenMode::all, true, pseudo);
        std::vector<MoveWord> generated(pseudo.moves, pseudo.moves + pseudo.count);
        std::sort(generated.begin(), generated.end());
        for (MoveWord m : generated) ASSERT_TRUE(is_pseudo_legal(b, m));
        // The check tests without making the move agree with making it.
        for (MoveWord m : generated) {
          const bool exact = gives_check(b, m);
          Undo u;
          make_move(b, m, u);
          const bool made = in_check(b);
          unmake_move(b, m, u);
          ASSERT_EQ(exact, made) << sfen << " game " << game << " ply " << ply << " move " << std::hex << m;
          if (made) {
            ASSERT_TRUE(may_give_check(b, m)) << std::hex << m;
          }
        }
        for (int probe = 0; probe < 40; ++probe) {
          const MoveWord m =
              rng() % 2 ? make_board_move(board_squares[rng() % 81], board_squares[rng() % 81], rng() % 2)
                        : make_drop(static_cast<int>(rng() % 8), board_squares[rng() % 81]);
          ASSERT_EQ(is_pseudo_legal(b, m), std::binary_search(generated.begin(), generated.end(), m))
              << std::hex << m;
        }
        // Prefer captures now and then so hands fill and drops get exercised.
        MoveWord pick = actual[rng() % actual.size()];
        for (int tries = 0; tries < 3 && !move_is_drop(pick) && b.sq[move_to(pick)] == 0; ++tries)
          pick = actual[rng() % actual.size()];
        Undo u;
        make_move(b, pick, u);
      }
    }
  }
  EXPECT_GT(nodes, 3000);
}

struct PerftCase {
  const char* sfen;
  int depth;
  std::uint64_t nodes;
};

// Published counts; the deeper ones live in the perft benchmark.
const PerftCase perft_cases[] = {
    {"lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1", 1, 30},
    {"lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1", 3, 25470},
    {"l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1", 1, 207},
    {"l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1", 2, 28684},
    {"R8/2K1S1SSk/4B4/9/9/9/9/9/1L1L1L3 b RBGSNLP3g3n17p 1", 1, 593},
    {"R8/2K1S1SSk/4B4/9/9/9/9/9/1L1L1L3 b RBGSNLP3g3n17p 1", 2, 105677},
    {"8l/1l+R2P3/p2pBG1pp/kps1p4/Nn1P2G2/P1P1P2PP/1PS6/1KSG3+r1/LN2+p3L w Sbgn3p 124", 2, 18041},
    {"8l/1l+R2P3/p2pBG1pp/kps1p4/Nn1P2G2/P1P1P2PP/1PS6/1KSG3+r1/LN2+p3L w Sbgn3p 124", 3, 2552846},
};

TEST(BoardPerft, PublishedCounts) {
  for (const PerftCase& c : perft_cases) {
    SfenPosition s = from_sfen(c.sfen);
    Board b;
    set_board(b, s.position, s.side);
    EXPECT_EQ(perft(b, c.depth), c.nodes) << c.sfen << " depth " << c.depth;
    EXPECT_TRUE(board_ok(b));
  }
}

// A pawn drop that mates is never generated as legal; one that checks without mating is.
TEST(BoardRules, PawnDropMateIsIllegalButAPawnDropCheckIsNot) {
  // Gote king on 9a boxed in by its own lance and knight; the gold on 8c covers 9b.
  SfenPosition mate = from_sfen("kl7/1n7/1G7/9/9/9/9/9/8K b P 1");
  Board b;
  set_board(b, mate.position, mate.side);
  const MoveWord drop = make_drop(FU, internal_square[10 + 8]);  // 9b: file 9, rank 2
  std::vector<MoveWord> moves = board_moves(b);
  EXPECT_EQ(std::find(moves.begin(), moves.end(), drop), moves.end());
  EXPECT_EQ(moves, rules_moves(mate.position, mate.side));

  // The same drop with the king able to take the pawn is legal.
  SfenPosition check = from_sfen("kl7/1n7/9/9/9/9/9/9/8K b P 1");
  set_board(b, check.position, check.side);
  moves = board_moves(b);
  EXPECT_NE(std::find(moves.begin(), moves.end(), drop), moves.end());
}

TEST(BoardRules, ExchangeValues) {
  // Pawn takes an undefended silver: wins the silver.
  SfenPosition s = from_sfen("4k4/9/9/4s4/4P4/9/9/9/4K4 b - 1");
  Board b;
  set_board(b, s.position, s.side);
  const int e5 = internal_square[5 + 9 * 4];
  const int d5 = internal_square[5 + 9 * 3];
  EXPECT_EQ(see(b, make_board_move(e5, d5, false)), piece_value(GI));
  // Rook takes a pawn defended by a gold: loses rook for pawn.
  s = from_sfen("4k4/4g4/4p4/9/9/9/9/4R4/4K4 b - 1");
  set_board(b, s.position, s.side);
  EXPECT_EQ(see(b, make_board_move(internal_square[5 + 9 * 7], internal_square[5 + 9 * 2], false)),
            piece_value(FU) - piece_value(HI));
}

// The cheapest attacker of a square: steps, slides up to the first piece in
// the way, and knight jumps, for either side.
TEST(BoardRules, CheapestAttacker) {
  const int e5 = internal_square[5 + 9 * 4];
  Board b;
  // A gote gold on 5e under a sente rook (5i), silver (4f) and knight (6g).
  set_board(b, from_sfen("4k4/9/9/9/4g4/5S3/3N5/9/4R3K b - 1").position, SENTE);
  EXPECT_EQ(cheapest_attacker(b, e5, SENTE), piece_value(KE));
  set_board(b, from_sfen("4k4/9/9/9/4g4/5S3/9/9/4R3K b - 1").position, SENTE);
  EXPECT_EQ(cheapest_attacker(b, e5, SENTE), piece_value(GI));
  set_board(b, from_sfen("4k4/9/9/9/4g4/9/9/9/4R3K b - 1").position, SENTE);
  EXPECT_EQ(cheapest_attacker(b, e5, SENTE), piece_value(HI));
  EXPECT_EQ(cheapest_attacker(b, e5, GOTE), 0);
  // The rook's file blocked by a sente pawn, which itself reaches only 5f.
  set_board(b, from_sfen("4k4/9/9/9/4g4/9/4P4/9/4R3K b - 1").position, SENTE);
  EXPECT_EQ(cheapest_attacker(b, e5, SENTE), 0);
  // Gote's pawn on 5d attacks a sente silver on 5e; a gote knight on 4c does too.
  set_board(b, from_sfen("4k4/9/5n3/4p4/4S4/9/9/9/8K b - 1").position, SENTE);
  EXPECT_EQ(cheapest_attacker(b, e5, GOTE), piece_value(FU));
  set_board(b, from_sfen("4k4/9/5n3/9/4S4/9/9/9/8K b - 1").position, SENTE);
  EXPECT_EQ(cheapest_attacker(b, e5, GOTE), piece_value(KE));
}

}  // namespace
}  // namespace engine
