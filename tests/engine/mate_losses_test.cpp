// Positions from the engine's own losses by mate, a few plies before the end,
// that it once scored as clearly winning (scripts/mate-losses finds them in
// match results). At a fixed node count it must now see the danger: score
// the position below the bound, or keep off the move that walks into the mate.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "rules/notation.h"
#include "support/sfen_position.h"

namespace engine {
namespace {

struct LostPosition {
  const char* sfen;
  const char* origin;  // the match game and ply it comes from
  int most;            // the highest score the side to move may give it
  const char* avoid;   // a move into a mate by checks, or nullptr
};

// No bound on the score: the move alone is tested.
constexpr int ANY_SCORE = 32000;

const LostPosition lost_positions[] = {
    // Scored +1757 in the game; 4b3c let the opponent mate in 11 by checks.
    {"l3gk3/5g3/r1n+L1p+BpG/8N/pp2P+Bpnp/9/1P3K1PP/3P2G2/+s4+nL+rL w 2S2Ps5p 124",
     "gpsshogi at 1 s a move, ply 123 of 125", ANY_SCORE, "4b3c"},
    // Scored +1531 in the game (and +983 at this node count); resigned 10 plies later.
    {"4R1snl/9/3+b1kPpp/2p6/3r3N1/2P2sp2/PP1+pP2PP/1SgG5/LK4S1L b BGL4Pg2n2p 113",
     "gpsshogi at 1 s a move, ply 112 of 122", 500, nullptr},
};

constexpr std::int64_t NODES = 200000;

TEST(MateLosses, TheEngineNoLongerScoresThemAsWinning) {
  Engine engine;
  for (const LostPosition& p : lost_positions) {
    SCOPED_TRACE(std::string(p.sfen) + " (" + p.origin + ")");
    engine.new_game();
    Limits limits;
    limits.nodes = NODES;
    Control control;
    const Result r = engine.search(game_from(p.sfen), limits, control, nullptr);
    char best[USI_MOVE_MAX];
    format_usi_move(r.best.from, r.best.to, r.best.promote, best);
    EXPECT_LE(r.score_cp, p.most) << "best " << best << " at " << r.score_cp;
    if (p.avoid != nullptr) {
      EXPECT_STRNE(best, p.avoid);
    }
  }
}

}  // namespace
}  // namespace engine
