// Games played elsewhere, read from their text lines and searched again:
// each malformed line is refused with its reason, and the positions kept
// stand where the game stood, with its result for the side to move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/game_state.h"
#include "rules/notation.h"
#include "tune/generate.h"

namespace tune {
namespace {

// The SFEN is four words by itself, so a game line built on it has the winner and the skip first,
// then these four, then "moves". Text joined after it brings its own leading space.
const std::string START = "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1";

TEST(GivenGames, ReadsAGameLine) {
  GivenGame g;
  std::string error;
  // The third move takes the bishop on 2b and promotes, which gives moves[2].promote something to
  // show.
  ASSERT_TRUE(parse_given_game("gote 2 " + START + " moves 7g7f 3c3d 8h2b+ 3a2b", g, error)) << error;
  EXPECT_EQ(g.winner, GOTE);
  EXPECT_EQ(g.skip_plies, 2);
  EXPECT_EQ(g.side, SENTE);
  ASSERT_EQ(g.moves.size(), 4u);
  EXPECT_EQ(g.moves[2].promote, 1);
  // The same g is filled again, so the empty list below also shows that the first game's four
  // moves are gone. A line may end at "moves", and a draw has winner -1.
  ASSERT_TRUE(parse_given_game("draw 0 lnsgkgsnl/9/9/9/9/9/9/9/LNSGKGSNL w - 1 moves", g, error)) << error;
  EXPECT_EQ(g.winner, -1);
  EXPECT_EQ(g.side, GOTE);
  EXPECT_TRUE(g.moves.empty());
}

TEST(GivenGames, RefusesWhatIsNoGame) {
  // Each reason is only a part of the message, looked up with find. In the 7g7f 7g7f case the
  // first move is legal and its repeat is not, as 7g is then empty; moves are counted from 1,
  // hence "move 2".
  const struct {
    std::string line, reason;
  } cases[] = {
      {"black 0 " + START + " moves 7g7f", "winner 'black'"},
      {"sente x " + START + " moves 7g7f", "plies to skip 'x'"},
      {"sente 99999 " + START + " moves 7g7f", "plies to skip"},
      {"sente 0 " + START + " 7g7f", "not WINNER SKIP SFEN moves"},
      {"sente 0 lnsgkgsnl/1r5b1/ppppppppp b - 1 moves 7g7f", "bad start"},
      {"sente 0 " + START + " moves 7g7z", "bad move '7g7z'"},
      {"sente 0 " + START + " moves 7g7f 7g7f", "move 2 '7g7f' is not legal"},
      {"", "not WINNER SKIP SFEN moves"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    GivenGame g;
    // None of the lines holds 77, so a parser that stored the skip before finding a later error
    // would leave 0 here and be caught.
    g.skip_plies = 77;
    std::string error;
    EXPECT_FALSE(parse_given_game(c.line, g, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(g.skip_plies, 77);  // left as it was
  }
}

TEST(GivenGames, KeptPositionsStandWhereTheGameStoodWithItsResult) {
  GivenGame g;
  std::string error;
  const std::vector<std::string> moves = {"7g7f", "3c3d", "2g2f", "4c4d", "2f2e",
                                          "2b3c", "3i4h", "3a3b", "5i6h", "5a6b"};
  // Skipping 3 of the ten moves sets the bounds checked below: ply 3 at the earliest, ply 10 for
  // the position after the last move.
  std::string line = "gote 3 " + START + " moves";
  for (const std::string& m : moves) line.append(" ").append(m);
  ASSERT_TRUE(parse_given_game(line, g, error)) << error;
  engine::Engine engine;
  engine::Options options;
  options.hash_mb = 1;
  ASSERT_TRUE(engine.set_options(options));
  GenerationSettings settings;
  settings.nodes = 300;
  engine::Control control;
  std::vector<TrainingPosition> out;
  ASSERT_TRUE(score_given_game(engine, settings, g, control, out));
  // With nothing kept, the loop below would pass without checking a position.
  ASSERT_FALSE(out.empty());
  for (const TrainingPosition& p : out) {
    SCOPED_TRACE(p.ply);
    EXPECT_GE(p.ply, 3);
    EXPECT_LE(p.ply, 10);
    EXPECT_EQ(p.side, p.ply % 2);
    // Gote won, so the result alternates with the side to move: 1 at ply 3 (gote), -1 at ply 4
    // (sente).
    EXPECT_EQ(p.result, p.side == GOTE ? 1 : -1);
    // The board is the game's after its first `ply` moves.
    GivenGame prefix;
    std::string words = "gote 0 " + START + " moves";
    for (int k = 0; k < p.ply; ++k) words.append(" ").append(moves[static_cast<std::size_t>(k)]);
    ASSERT_TRUE(parse_given_game(words, prefix, error)) << error;
    char want[SFEN_MAX], got[SFEN_MAX];
    engine::Board b;
    engine::set_board(b, prefix.start, prefix.side);
    for (const engine::Move& m : prefix.moves) {
      engine::Undo u;
      // The conversion takes the board as it stands before the move, so the moves must be
      // converted and made one by one, in order.
      engine::make_move(b, engine::from_engine_move(b, m), u);
    }
    Position now;
    engine::to_position(b, now);
    // Both texts get move number 1, so they can differ only in board, hands or side to move.
    format_sfen(now, b.side, 1, want);
    format_sfen(p.position, p.side, 1, got);
    EXPECT_STREQ(got, want);
  }
  // A stop raised before the end keeps nothing.
  control.stop = true;
  std::vector<TrainingPosition> none;
  // The same game gave positions above, so the empty result here comes from the stop alone.
  EXPECT_FALSE(score_given_game(engine, settings, g, control, none));
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace tune
