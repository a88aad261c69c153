/*
 * Checks that the legal list is the generator's list with forbidden moves taken out, and that
 * building it through legal() leaves the position byte for byte as it was. The piece and mating
 * cases are written from sente's side and run again for gote by reflection. A ply's parity says
 * who moves, so a side can be passed where a ply is wanted. gen_legal_moves takes the origin of
 * the game from the shared start_position and start_ply, while game_legal_moves is handed the
 * origin and stores it there. Tests that change this shared origin therefore put the built-in one
 * back when they finish.
 */
#include "rules/legal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "rules/movegen.h"
#include "rules/notation.h"
#include "rules/repetition.h"
#include "support/board_setup.h"
#include "support/known_positions.h"

namespace {

// Comparison covers the promotion flag as well, so code that has to ignore the flag of a drop
// compares the fields one by one instead.
struct Move {
  int from, to, promote;
  bool operator==(const Move&) const = default;
};

// Three parallel arrays: entries with the same index form one move, and just the first count
// entries mean anything.
struct MoveList {
  // The generators receive bare pointers without a length, so each array must have room for
  // MAX_MOVES entries.
  std::array<int, MAX_MOVES> from{}, to{}, promote{};
  int count = 0;

  std::vector<Move> moves() const {
    std::vector<Move> result;
    for (int i = 0; i < count; ++i) result.push_back({from[i], to[i], promote[i]});
    return result;
  }
  // Ignores the promotion flag: true if the move is listed with promotion, without it, or both.
  bool has(int f, int t) const {
    for (int i = 0; i < count; ++i)
      if (from[i] == f && to[i] == t) return true;
    return false;
  }
  // Being a set, this merges the promoting and non-promoting version of a move into one square,
  // and list order plays no part.
  std::set<int> destinations_from(int f) const {
    std::set<int> result;
    for (int i = 0; i < count; ++i)
      if (from[i] == f) result.insert(to[i]);
    return result;
  }
};

const std::uint8_t empty_record[GAME_RECORD_SIZE] = {};

// The legal list, checking on the way that the position is left as it was.
MoveList legal(Position& position, int ply, const std::uint8_t* record = empty_record) {
  // Position is a plain array, which cannot be assigned; sizeof on this local copy gives the full
  // size of the board, hands and king squares.
  Position before;
  std::memcpy(before, position, sizeof before);
  MoveList list;
  list.count = gen_legal_moves(record, position, list.from.data(), list.to.data(), list.promote.data(), ply);
  EXPECT_EQ(std::memcmp(before, position, sizeof before), 0) << "position changed";
  return list;
}

// Ply 0 makes it sente's turn, and sente has neither a piece on the board nor one in hand, so
// there is nothing to filter.
TEST(LegalMoves, NoPseudoLegalMoveGivesZero) {
  Position position;
  set_up(position, {{sq(5, 1), -OU}});
  EXPECT_EQ(legal(position, 0).count, 0);
}

// Unlike the case above, sente does have king moves to reject here: taking on 9-8 runs into the
// pawn on 9-7, while 8-8 and 8-9 are covered by the gold from beside and diagonally.
TEST(LegalMoves, MatedSideGetsZero) {
  // The gold on 9-8, held by the pawn behind it, covers every flight square.
  Position position;
  set_up(position, {{sq(9, 9), OU}, {sq(9, 8), -KI}, {sq(9, 7), -FU}, {sq(5, 1), -OU}});
  EXPECT_EQ(legal(position, 0).count, 0);
}

// Cases written for sente (ply 0); the reflection across the middle rank is
// run for gote (ply 1). Each lists where one piece may go.
struct PieceCase {
  // Becomes part of the test's name, so it must be unique in the table and hold nothing but
  // letters, digits and underscores.
  const char* name;
  std::vector<Placement> pieces;
  int from;
  // The complete set, compared for equality: a square too many fails just as a missing one does.
  // Promotion choices are not told apart.
  std::set<int> destinations;
};

// To work out a row, take the piece's own moves and strike those that leave its king attacked. In
// KingAvoidsPawnAndKnight the king on 5-9 could step to five squares; the pawn on 4-7 covers 4-8
// and the knight on 7-6 covers 6-8, which leaves 5-8, 4-9 and 6-9.
const PieceCase piece_cases[] = {
    // The silver is pinned by the rook, but taking the king ends the game.
    {"PinnedPieceMayTakeTheKing",
     {{sq(5, 9), OU}, {sq(5, 8), GI}, {sq(5, 1), -HI}, {sq(4, 7), -OU}},
     sq(5, 8),
     {sq(5, 7), sq(4, 7)}},
    {"PinnedRookStaysOnTheLine",
     {{sq(5, 9), OU}, {sq(5, 7), HI}, {sq(5, 3), -HI}, {sq(1, 1), -OU}},
     sq(5, 7),
     {sq(5, 8), sq(5, 6), sq(5, 5), sq(5, 4), sq(5, 3)}},
    {"PinnedSilverOffTheLine",
     {{sq(5, 9), OU}, {sq(5, 8), GI}, {sq(5, 1), -HI}, {sq(1, 1), -OU}},
     sq(5, 8),
     {sq(5, 7)}},
    // Stepping back along the rook's file is no escape: the king no longer shields 5-6.
    {"KingNotOntoAttackedSquares",
     {{sq(5, 5), OU}, {sq(5, 1), -HI}, {sq(1, 1), -OU}},
     sq(5, 5),
     {sq(4, 4), sq(6, 4), sq(4, 5), sq(6, 5), sq(4, 6), sq(6, 6)}},
    {"KingAvoidsPawnAndKnight",
     {{sq(5, 9), OU}, {sq(4, 7), -FU}, {sq(7, 6), -KE}, {sq(1, 1), -OU}},
     sq(5, 9),
     {sq(5, 8), sq(4, 9), sq(6, 9)}},
    // In check, a piece off the king's lines may only move to parry.
    {"InCheckOnlyTheBlockStays",
     {{sq(5, 9), OU}, {sq(5, 1), -HI}, {sq(4, 6), KI}, {sq(1, 1), -OU}},
     sq(4, 6),
     {sq(5, 5), sq(5, 6)}},
    {"InCheckNoParryNoMove", {{sq(5, 9), OU}, {sq(5, 1), -HI}, {sq(1, 7), KI}, {sq(1, 1), -OU}}, sq(1, 7), {}},
    // A side without its king (a set-up puzzle) is never in check.
    {"NoOwnKing",
     {{sq(5, 5), KI}, {sq(5, 1), -HI}, {sq(1, 1), -OU}},
     sq(5, 5),
     {sq(5, 4), sq(4, 4), sq(6, 4), sq(4, 5), sq(6, 5), sq(5, 6)}},
    {"NoOpponentKing", {{sq(5, 9), OU}, {sq(5, 8), GI}, {sq(5, 1), -HI}}, sq(5, 8), {sq(5, 7)}},
};

// GoogleTest finds this overload through the argument's namespace and prints the case name on
// failure instead of raw bytes.
void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

// Carries no state; it exists so that one instantiation feeds each case to both tests below.
class PieceMoves : public ::testing::TestWithParam<PieceCase> {};

TEST_P(PieceMoves, Sente) {
  const PieceCase& c = GetParam();
  Position position;
  set_up(position, c.pieces);
  EXPECT_EQ(legal(position, 0).destinations_from(c.from), c.destinations);
}

// The starting square and the expected squares are reflected along with the pieces. Reflection
// changes the numeric order of squares, which does not matter because both sides of the comparison
// are sets.
TEST_P(PieceMoves, GoteMirrored) {
  const PieceCase& c = GetParam();
  Position position;
  set_up(position, mirrored(c.pieces));
  std::set<int> expected;
  for (int square : c.destinations) expected.insert(mirror(square));
  EXPECT_EQ(legal(position, 1).destinations_from(mirror(c.from)), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PieceMoves, ::testing::ValuesIn(piece_cases),
                         [](const ::testing::TestParamInfo<PieceCase>& info) { return info.param.name; });

// The gote king on 5-1 is boxed in by its own pieces; sente's gold on 5-3
// guards 5-2.
const std::vector<Placement> boxed_king = {{sq(5, 1), -OU}, {sq(4, 1), -KY}, {sq(6, 1), -KY}, {sq(4, 2), -FU},
                                           {sq(6, 2), -FU}, {sq(5, 3), KI},  {sq(1, 9), OU}};

// Lets a test body be written once from sente's view: set() and at() reflect pieces and squares
// when the parameter is GOTE, and side() doubles as the ply handed to legal().
class MatingMoves : public ::testing::TestWithParam<int> {
 protected:
  int side() const { return GetParam(); }
  int at(int square) const { return side() == SENTE ? square : mirror(square); }
  void set(Position& position, const std::vector<Placement>& pieces) {
    set_up(position, side() == SENTE ? pieces : mirrored(pieces));
  }
};

// The pawn on 5-2 would be held by the gold on 5-3, and neither the lances nor the pawns around
// the king can take it, so that drop is mate and must go. The gold drop on the same square mates
// too but stays, since the ban concerns pawns alone. The pawn drop on 5-4 shows that other pawn
// drops survive.
TEST_P(MatingMoves, PawnDropMateRemovedOtherMatesStay) {
  Position position;
  set(position, boxed_king);
  // One pawn and one gold in hand, the two pieces whose drops are compared below.
  set_hand(position, side(), {1, 0, 0, 0, 1, 0, 0});
  const MoveList list = legal(position, side());
  EXPECT_FALSE(list.has(drop(FU), at(sq(5, 2))));
  EXPECT_TRUE(list.has(drop(KI), at(sq(5, 2))));
  EXPECT_TRUE(list.has(drop(FU), at(sq(5, 4))));
}

// The ban covers drops, not pawns already on the board. The lance on 5-5 guards 5-2 once the pawn
// has left 5-3 and opened the file.
TEST_P(MatingMoves, BoardPawnMoveThatMatesStays) {
  // The pawn steps to 5-2 backed by the lance; both promotion choices mate.
  std::vector<Placement> pieces = {{sq(5, 1), -OU}, {sq(4, 1), -KY}, {sq(6, 1), -KY}, {sq(4, 2), -FU},
                                   {sq(6, 2), -FU}, {sq(5, 3), FU},  {sq(5, 5), KY},  {sq(1, 9), OU}};
  Position position;
  set(position, pieces);
  const MoveList list = legal(position, side());
  std::vector<int> promotions;
  for (const Move& m : list.moves())
    if (m.from == at(sq(5, 3)) && m.to == at(sq(5, 2))) promotions.push_back(m.promote);
  // Sorting keeps the test independent of which promotion choice is listed first, while a missing
  // or duplicated entry still fails.
  std::sort(promotions.begin(), promotions.end());
  EXPECT_EQ(promotions, (std::vector<int>{0, 1}));
}

INSTANTIATE_TEST_SUITE_P(BothSides, MatingMoves, ::testing::Values(SENTE, GOTE),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SENTE ? "Sente" : "Gote");
                         });

// The rook on 5-7 is pinned on file 5, so its sideways moves are removed, and a hand with one of
// each kind puts drops among the moves that stay.
TEST(LegalMoves, KeepsGeneratorOrderAndDropsNeverPromote) {
  Position position;
  set_up(position, {{sq(5, 9), OU}, {sq(5, 7), HI}, {sq(5, 3), -HI}, {sq(3, 3), -OU}, {sq(2, 7), FU}});
  set_hand(position, SENTE, {1, 1, 1, 1, 1, 1, 1});
  MoveList pseudo;
  pseudo.count = gen_sente_moves(position, pseudo.from.data(), pseudo.to.data(), pseudo.promote.data());
  const MoveList list = legal(position, 0);
  ASSERT_GT(list.count, 0);
  // Without a removed move the order check below would prove nothing about filtering.
  ASSERT_LT(list.count, pseudo.count);

  // Every kept move appears in the generator's list, in the same order.
  const std::vector<Move> all = pseudo.moves();
  auto next = all.begin();
  for (const Move& m : list.moves()) {
    // A drop has DROP_BASE plus the piece kind as its origin, which tells it apart from a move on
    // the board.
    const bool drop_move = m.from > DROP_BASE;
    if (drop_move) {
      EXPECT_EQ(m.promote, 0);
    }
    // The search resumes where the last match ended, so a move listed too early cannot be found
    // any more. For drops the generator's flag is not compared; the legal list has to hold 0
    // there, as checked above.
    next = std::find_if(next, all.end(), [&](const Move& p) {
      return p.from == m.from && p.to == m.to && (drop_move || p.promote == m.promote);
    });
    ASSERT_NE(next, all.end()) << "move " << m.from << "-" << m.to << " out of order";
    // Stepping past the match stops one generated move from vouching for two kept ones.
    ++next;
  }
}

// Plays real plies so that the record, the position and ply stay in step; the legal list then
// depends on how often a position has occurred before.
class LegalWithHistory : public ::testing::Test {
 protected:
  std::array<std::uint8_t, GAME_RECORD_SIZE> record{};
  Position position{};
  int ply = 0;

  // The origin goes into the shared variables because gen_legal_moves has no argument for it. The
  // record is read from that position onwards, so it must be set before the first ply is played.
  void start(const Position& setup) {
    std::memcpy(start_position, setup, sizeof start_position);
    start_ply = 0;
    std::memcpy(position, setup, sizeof position);
    ply = 0;
  }
  // Plays the given plies in turn, the whole sequence times over. Moves are not checked for
  // legality and never promote; ply & 1 picks the mover, so the sequence must alternate sides.
  void play(std::initializer_list<std::pair<int, int>> plies, int times) {
    for (int i = 0; i < times; ++i) {
      for (auto [from, to] : plies) {
        record_ply(record.data(), ply, from, to, 0);
        apply_move(position, from, to, ply & 1, 0);
        ++ply;
      }
    }
  }
  // The shared origin outlives the fixture, and later tests would otherwise start from this game's
  // setup.
  void TearDown() override {
    std::memcpy(start_position, initial_position, sizeof start_position);
    start_ply = 0;
  }
};

// Each cycle takes four plies and returns to the setup. The position after rook to 4-5 arises
// after plies 1, 5 and 9, so after two cycles the move would make its third occurrence, and after
// three cycles its fourth. All the rook's moves in the cycle give check, which is what makes the
// fourth one forbidden.
TEST_F(LegalWithHistory, CheckCompletingPerpetualIsRemoved) {
  // The rook chases gote's king between files 4 and 5 along rank 5.
  Position setup;
  set_up(setup, {{sq(4, 1), -OU}, {sq(5, 5), HI}, {sq(9, 9), OU}});
  start(setup);
  const int rook_5 = sq(5, 5), rook_4 = sq(4, 5), king_4 = sq(4, 1), king_5 = sq(5, 1);
  play({{rook_5, rook_4}, {king_4, king_5}, {rook_4, rook_5}, {king_5, king_4}}, 2);
  EXPECT_TRUE(legal(position, ply, record.data()).has(rook_5, rook_4)) << "only two earlier occurrences";
  play({{rook_5, rook_4}, {king_4, king_5}, {rook_4, rook_5}, {king_5, king_4}}, 1);
  const MoveList list = legal(position, ply, record.data());
  EXPECT_FALSE(list.has(rook_5, rook_4));
  EXPECT_TRUE(list.has(rook_5, sq(6, 5)));  // no check
  EXPECT_TRUE(list.has(rook_5, sq(5, 1)));  // another check, a new position
}

TEST_F(LegalWithHistory, ShortestPerpetualFromTheOriginIsRemoved) {
  // Gote's rook checks from the first ply on, so the origin itself is the
  // first occurrence and the check of ply 11 completes the perpetual.
  Position setup;
  set_up(setup, {{sq(4, 9), OU}, {sq(4, 5), -HI}, {sq(1, 1), -OU}});
  start(setup);
  const int king_4 = sq(4, 9), king_5 = sq(5, 9), rook_4 = sq(4, 5), rook_5 = sq(5, 5);
  // The origin recurs after plies 4 and 8. Three more plies leave gote to move, and rook to 4-5
  // would bring it back after ply 12 for the fourth time.
  play({{king_4, king_5}, {rook_4, rook_5}, {king_5, king_4}, {rook_5, rook_4}}, 2);
  play({{king_4, king_5}, {rook_4, rook_5}, {king_5, king_4}}, 1);
  ASSERT_EQ(ply, 11);
  const MoveList list = legal(position, ply, record.data());
  EXPECT_FALSE(list.has(rook_5, rook_4));
  EXPECT_TRUE(list.has(rook_5, sq(6, 5)));
}

// Here the kings step between 5-9 and 5-8 and between 5-1 and 5-2 without a check, so a fourth
// occurrence is allowed and the move must remain in the list.
TEST_F(LegalWithHistory, QuietMoveMakingFourthOccurrenceStays) {
  start(initial_position);
  play({{77, 68}, {5, 14}, {68, 77}, {14, 5}}, 3);
  EXPECT_TRUE(legal(position, ply, record.data()).has(77, 68));
  Position after;
  std::memcpy(after, position, sizeof after);
  apply_move(after, 77, 68, SENTE, 0);
  // The position arose after plies 1, 5 and 9; the count includes the present occurrence, which
  // gives 4.
  EXPECT_EQ(count_repetition(after, ply + 1, record.data()), 4);
}

// The rook-chase game of CheckCompletingPerpetualIsRemoved, played up to the
// check that would complete the perpetual: a game whose list depends on its origin.
struct PerpetualGame {
  Position origin{};
  Position position{};
  std::array<std::uint8_t, GAME_RECORD_SIZE> record{};
  int ply = 0;
  static constexpr int rook_5 = sq(5, 5), rook_4 = sq(4, 5);

  // Three cycles of four plies leave ply at 12 with sente to move. Origin and position are equal
  // again, but the record now holds the earlier occurrences.
  PerpetualGame() {
    set_up(origin, {{sq(4, 1), -OU}, {sq(5, 5), HI}, {sq(9, 9), OU}});
    std::memcpy(position, origin, sizeof position);
    const int king_4 = sq(4, 1), king_5 = sq(5, 1);
    for (int i = 0; i < 3; ++i)
      for (auto [from, to] : {std::pair{rook_5, rook_4}, {king_4, king_5}, {rook_4, rook_5}, {king_5, king_4}}) {
        record_ply(record.data(), ply, from, to, 0);
        apply_move(position, from, to, ply & 1, 0);
        ++ply;
      }
  }
  // Hands over the origin and its ply 0 explicitly, so the caller need not prepare start_position
  // first.
  LegalMoves legal() {
    LegalMoves list;
    game_legal_moves(origin, 0, record.data(), position, ply, list);
    return list;
  }
};

// Like MoveList::has, ignores the promotion flag.
bool lists_move(const LegalMoves& list, int from, int to) {
  for (int i = 0; i < list.count; ++i)
    if (list.from[i] == from && list.to[i] == to) return true;
  return false;
}

TEST(GameLegalMoves, ReplaysFromTheGamesOwnOrigin) {
  PerpetualGame game;
  // Whatever another game left as the origin: from it the record is no perpetual.
  std::memcpy(start_position, initial_position, sizeof start_position);
  // Position and ply are both wrong for this game, so the perpetual is found only if the origin
  // passed as an argument replaces them.
  start_ply = 1;
  const LegalMoves list = game.legal();
  EXPECT_FALSE(lists_move(list, PerpetualGame::rook_5, PerpetualGame::rook_4));
  EXPECT_TRUE(lists_move(list, PerpetualGame::rook_5, sq(6, 5)));
  // The call leaves its origin in the shared variables, which is why the built-in one is restored
  // below.
  EXPECT_EQ(std::memcmp(start_position, game.origin, sizeof start_position), 0);
  EXPECT_EQ(start_ply, 0);
  std::memcpy(start_position, initial_position, sizeof start_position);
  start_ply = 0;
}

TEST(GameLegalMoves, IsGenLegalMovesInGeneratorOrder) {
  for (const char* sfen : known_sfens) {
    Position position;
    int side = 0, move_number = 0;
    ASSERT_EQ(parse_sfen(sfen, position, side, move_number), PARSE_OK);
    LegalMoves list;
    // Origin and current position are the same, and side serves as the ply of both, so no plies
    // lie between them.
    game_legal_moves(position, side, empty_record, position, side, list);
    // Must follow the call above, which has left this position as the shared origin that
    // gen_legal_moves works from.
    const MoveList expected = legal(position, side);
    ASSERT_EQ(list.count, expected.count) << sfen;
    for (int i = 0; i < list.count; ++i)
      EXPECT_EQ((Move{list.from[i], list.to[i], list.promote[i]}),
                (Move{expected.from[i], expected.to[i], expected.promote[i]}))
          << sfen << " entry " << i;
  }
  std::memcpy(start_position, initial_position, sizeof start_position);
  start_ply = 0;
}

TEST(GameLegalMovesThreads, EachGameGetsItsOwnListWhileOthersAsk) {
  // One thread asks about the perpetual game, which needs its own origin;
  // the others ask about positions of their own, each origin another one.
  constexpr int ROUNDS = 2000;
  std::vector<std::thread> threads;
  // One counter per thread, allocated before the threads start. Each thread writes its own
  // element, so the counters need no lock.
  std::vector<int> wrong(1 + std::size(known_sfens), 0);
  // Expects one arrival from each thread, so that the rounds start together and the calls overlap.
  std::latch ready(static_cast<std::ptrdiff_t>(wrong.size()));
  threads.emplace_back([&wrong, &ready] {
    PerpetualGame game;
    ready.arrive_and_wait();
    for (int r = 0; r < ROUNDS; ++r)
      if (lists_move(game.legal(), PerpetualGame::rook_5, PerpetualGame::rook_4)) ++wrong[0];
  });
  for (std::size_t k = 0; k < std::size(known_sfens); ++k) {
    threads.emplace_back([k, &wrong, &ready] {
      Position position;
      int side = 0, move_number = 0;
      // A failure is counted rather than returned on: a thread that left before reaching the latch
      // would keep the others waiting forever.
      if (parse_sfen(known_sfens[k], position, side, move_number) != PARSE_OK) ++wrong[k + 1];
      const std::uint8_t record[GAME_RECORD_SIZE] = {};
      LegalMoves first;
      // The reference list is made before the latch opens, when no thread has begun its rounds.
      game_legal_moves(position, side, record, position, side, first);
      ready.arrive_and_wait();
      for (int r = 0; r < ROUNDS; ++r) {
        LegalMoves again;
        game_legal_moves(position, side, record, position, side, again);
        // Counts are compared first, so the arrays are compared over a common length.
        if (again.count != first.count ||
            !std::equal(again.from, again.from + again.count, first.from) ||
            !std::equal(again.to, again.to + again.count, first.to) ||
            !std::equal(again.promote, again.promote + again.count, first.promote))
          ++wrong[k + 1];
      }
    });
  }
  // Joining comes before the counters are read and the shared origin is restored, as the threads
  // may still be using both until then.
  for (std::thread& t : threads) t.join();
  for (std::size_t k = 0; k < wrong.size(); ++k) EXPECT_EQ(wrong[k], 0) << "thread " << k;
  std::memcpy(start_position, initial_position, sizeof start_position);
  start_ply = 0;
}

}  // namespace
