// The entering-king declaration on both sides of each threshold, and the
// search steering toward one.
#include "engine/declaration.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "support/engine_fixture.h"
#include "support/sfen_position.h"

namespace engine {
namespace {

using Rule = EnteringKingRule;

// Ten tokins in the camp; the hand brings the points up.
constexpr const char* CAMP = "4K4/+P+P+P+P+P+P+P+P+P/+P8/9/9/9/9/9/4k4 b ";
// The same for gote, mirrored across the middle rank.
constexpr const char* GOTE_CAMP = "4K4/9/9/9/9/9/+p8/+p+p+p+p+p+p+p+p+p/4k4 w ";

struct DeclarationCase {
  const char* name;
  std::string sfen;
  Rule rule;
  bool wins;
};

void PrintTo(const DeclarationCase& c, std::ostream* out) { *out << c.name; }

class Declaration : public ::testing::TestWithParam<DeclarationCase> {};

TEST_P(Declaration, NeedsTheKingTenPiecesAndThePoints) {
  const DeclarationCase& c = GetParam();
  const SfenPosition s = from_sfen(c.sfen);
  Board b{};
  set_board(b, s.position, s.side);
  EXPECT_EQ(can_declare(b, c.rule), c.wins) << c.sfen;
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, Declaration,
    ::testing::Values(
        // 10 + 10 for bishop and rook + 8 small pieces in hand = 28.
        DeclarationCase{"SenteWith28", std::string(CAMP) + "RB4G4S 1", Rule::csa27, true},
        DeclarationCase{"SenteWith27", std::string(CAMP) + "RB4G3S 1", Rule::csa27, false},
        DeclarationCase{"GoteWith27", std::string(GOTE_CAMP) + "rb4g3s 1", Rule::csa27, true},
        DeclarationCase{"GoteWith26", std::string(GOTE_CAMP) + "rb4g2s 1", Rule::csa27, false},
        DeclarationCase{"NinePiecesInTheCamp", "4K4/+P+P+P+P+P+P+P+P+P/9/9/9/9/9/9/4k4 b RB4G4SP 1", Rule::csa27,
                        false},
        DeclarationCase{"KingOutsideTheCamp", "9/+P+P+P+P+P+P+P+P+P/+P8/4K4/9/9/9/9/4k4 b RB4G4S 1", Rule::csa27,
                        false},
        DeclarationCase{"KingInCheck", "r3K4/+P+P+P+P+P+P+P+P+P/+P8/9/9/9/9/9/4k4 b RB4G4S 1", Rule::csa27, false},
        DeclarationCase{"TwentyFourRuleWith31", std::string(CAMP) + "RB4G4S3P 1", Rule::csa24, true},
        DeclarationCase{"TwentyFourRuleWith30", std::string(CAMP) + "RB4G4S2P 1", Rule::csa24, false},
        DeclarationCase{"NoRule", std::string(CAMP) + "RB4G4S3P 1", Rule::none, false},
        // Promoted bishops and rooks in the camp count 5 too.
        DeclarationCase{"BigPiecesOnTheBoardWith27", "+B+R2K4/+P+P+P+P+P+P+P+P1/9/9/9/9/9/9/4k4 b 4G4SP 1",
                        Rule::csa27, false},
        DeclarationCase{"BigPiecesOnTheBoardWith28", "+B+R2K4/+P+P+P+P+P+P+P+P1/9/9/9/9/9/9/4k4 b 4G4S2P 1",
                        Rule::csa27, true}),
    [](const ::testing::TestParamInfo<DeclarationCase>& info) { return std::string(info.param.name); });

class DeclarationSearch : public EngineTest {};

TEST_F(DeclarationSearch, DeclaresAtTheRootAndSteersTowardADeclaration) {
  Options o = test_options();
  engine.set_options(o);
  Limits limits;
  limits.depth = 4;
  Control control;
  const Result now = engine.search(game_from(std::string(CAMP) + "RB4G4S 1"), limits, control, nullptr);
  EXPECT_TRUE(now.declare);
  // One king step from the camp: step in, and declare on the next move.
  const Result soon =
      engine.search(game_from("9/+P+P+P+P+P+P+P+P+P/+P8/4K4/9/9/9/9/4k4 b RB4G4S 1"), limits, control, nullptr);
  EXPECT_FALSE(soon.declare);
  EXPECT_EQ(soon.mate_plies, 2);
  // Into the camp's third rank: 4c, 5c and 6c (squares 21 to 23) each do.
  EXPECT_EQ(soon.best.to / 9, 2) << "the king steps into the camp, not to " << soon.best.to;
  EXPECT_GE(soon.best.to % 9, 3);
  EXPECT_LE(soon.best.to % 9, 5);
  // Without the rule there is nothing to declare.
  o.entering_king = Rule::none;
  engine.set_options(o);
  EXPECT_FALSE(engine.search(game_from(std::string(CAMP) + "RB4G4S 1"), limits, control, nullptr).declare);
}

}  // namespace
}  // namespace engine
