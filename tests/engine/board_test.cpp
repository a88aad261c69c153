// The search board against the rules: equal move sets on random playouts,
// published perft counts, and make/unmake restoring everything.
#include "engine/board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/attacks.h"
#include "engine/game_state.h"
#include "engine/movegen.h"
#include "support/board_setup.h"
#include "support/engine_playout.h"
#include "support/known_positions.h"
#include "support/rules_game.h"
#include "support/sfen_position.h"

namespace engine {
namespace {

// The rules' legal moves of a position with no history (start_ply = side).
std::vector<MoveWord> rules_moves(const Position& position, int side) {
  std::vector<MoveWord> out;
  Board b;
  set_board(b, position, side);
  for (const Move& m : RulesGame(position, side).legal_moves<Move>()) out.push_back(from_engine_move(b, m));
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

const char* const playout_starts[] = {start_sfen, festival_sfen, middle_game_sfen, max_moves_sfen};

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
        const MoveWord pick = random_move_preferring_captures(b, actual, rng);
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
    {start_sfen, 1, 30},          {start_sfen, 3, 25470},         {festival_sfen, 1, 207},
    {festival_sfen, 2, 28684},    {max_moves_sfen, 1, 593},       {max_moves_sfen, 2, 105677},
    {middle_game_sfen, 2, 18041}, {middle_game_sfen, 3, 2552846},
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

// Pawn drops in front of the enemy king, written for sente with one pawn in
// hand; the reflection across the middle rank is run for gote. A drop that
// mates is never generated as legal, one that only checks is, and the whole
// list is the rules' list.
struct PawnDropCase {
  const char* name;
  std::vector<Placement> pieces;
  int square;  // where the pawn drops
  bool mates;
};

// Gote's king on 5b, its own pieces beside it and diagonally behind it; a gold
// on 5d will hold a pawn on 5c and covers 4c and 6c. Only 5a, straight behind
// the king, is left.
const std::vector<Placement> only_5a_open = {{sq(5, 2), -OU}, {sq(4, 1), -KY}, {sq(6, 1), -KY},
                                             {sq(4, 2), -FU}, {sq(6, 2), -FU}, {sq(5, 4), KI},
                                             {sq(5, 9), OU}};

const PawnDropCase pawn_drop_cases[] = {
    // The king on 9a is boxed in by its own lance and knight; the gold on 8c covers 9b.
    {"BoxedInCornerMates",
     {{sq(9, 1), -OU}, {sq(8, 1), -KY}, {sq(8, 2), -KE}, {sq(8, 3), KI}, {sq(1, 9), OU}},
     sq(9, 2),
     true},
    {"KingTakesTheUndefendedPawn",
     {{sq(9, 1), -OU}, {sq(8, 1), -KY}, {sq(8, 2), -KE}, {sq(1, 9), OU}},
     sq(9, 2),
     false},
    {"OnlyEscapeStraightBehind", only_5a_open, sq(5, 3), false},
    // A knight on 4c (held by the gold) covers 5a as well.
    {"StraightBehindCoveredMates", with(only_5a_open, {sq(4, 3), KE}), sq(5, 3), true},
};

void PrintTo(const PawnDropCase& c, std::ostream* out) { *out << c.name; }

void expect_pawn_drop(const std::vector<Placement>& pieces, int square, int side, bool mates) {
  Position position;
  set_up(position, pieces);
  set_hand(position, side, {1});
  Board b;
  set_board(b, position, side);
  const std::vector<MoveWord> moves = board_moves(b);
  const MoveWord pawn_drop = make_drop(FU, internal_square[square]);
  EXPECT_EQ(std::find(moves.begin(), moves.end(), pawn_drop) != moves.end(), !mates);
  EXPECT_EQ(moves, rules_moves(position, side));
}

class BoardPawnDrop : public ::testing::TestWithParam<PawnDropCase> {};

TEST_P(BoardPawnDrop, Sente) {
  const PawnDropCase& c = GetParam();
  expect_pawn_drop(c.pieces, c.square, SENTE, c.mates);
}

TEST_P(BoardPawnDrop, GoteMirrored) {
  const PawnDropCase& c = GetParam();
  expect_pawn_drop(mirrored(c.pieces), mirror(c.square), GOTE, c.mates);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardPawnDrop, ::testing::ValuesIn(pawn_drop_cases),
                         [](const ::testing::TestParamInfo<PawnDropCase>& info) { return info.param.name; });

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

// Exchange values of drops: the opponent's cheapest attacker takes the dropped
// piece first, and a king never takes onto a defended square.
TEST(BoardRules, DropExchangeValues) {
  struct Case {
    const char* sfen;
    int kind;
    int file, rank;
    int value;
  };
  const Case cases[] = {
      // Beside the enemy king, undefended: the king takes the gold.
      {"4k4/9/9/9/9/9/9/9/4K4 b G 1", KI, 5, 2, -piece_value(KI)},
      // Beside the king but defended by a pawn: the king may not take.
      {"4k4/9/4P4/9/9/9/9/9/4K4 b G 1", KI, 5, 2, 0},
      // On a square nobody attacks.
      {"4k4/9/9/9/9/9/9/9/4K4 b G 1", KI, 5, 5, 0},
      // Taken by a pawn and retaken by a gold: gold for pawn.
      {"4k4/9/4p4/9/4G4/9/9/9/4K4 b S 1", GI, 5, 4, piece_value(FU) - piece_value(GI)},
      // Gote drops a rook a sente silver attacks, a gote gold behind it: rook for silver.
      {"4k4/9/9/9/9/4g4/9/3S5/4K4 w R 1", HI, 5, 7, piece_value(GI) - piece_value(HI)},
  };
  for (const Case& c : cases) {
    const SfenPosition s = from_sfen(c.sfen);
    Board b;
    set_board(b, s.position, s.side);
    const MoveWord m = make_drop(c.kind, internal_square[c.file + 9 * (c.rank - 1)]);
    EXPECT_EQ(drop_see(b, m), c.value) << c.sfen;
    EXPECT_EQ(see(b, m), 0) << c.sfen;
  }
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
