// The tuner's pieces: the weights writer on sample text and on the real
// header, evaluation with given weights, game lines, position extraction, and
// the loss and descent on a synthetic set with a known answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "engine/attacks.h"
#include "engine/engine.h"
#include "engine/eval/eval.h"
#include "engine/movegen.h"
#include "rules/notation.h"
#include "support/engine_playout.h"
#include "tune/tuning.h"

namespace tune {
namespace {

constexpr const char* sample_header = R"(// Weights 1 and 2 (numbers in comments stay).
struct W { int a[3]; int b; int c[2][2]; };
inline constexpr W default_weights = {
    // a: 3 of them
    {0, -15, 250},  /* b follows, 7 */
    7,
    {
        {1, 2},   // row 1
        {-3, 40}, // row 2
    },
};
int after = 99;
)";

TEST(WeightsWriter, ReadsTheInitializerLiteralsInOrder) {
  const auto values = read_weights(sample_header);
  ASSERT_TRUE(values);
  EXPECT_EQ(*values, (std::vector<int>{0, -15, 250, 7, 1, 2, -3, 40}));
}

TEST(WeightsWriter, ReplacesOnlyTheLiteralsAndKeepsTheRest) {
  const std::vector<int> next{5, 0, -1000, 8, -1, 22, 3, -40};
  const auto written = write_weights(sample_header, next);
  ASSERT_TRUE(written);
  EXPECT_EQ(read_weights(*written), next);
  EXPECT_NE(written->find("{5, 0, -1000},  /* b follows, 7 */"), std::string::npos) << *written;
  EXPECT_NE(written->find("{-1, 22},   // row 1"), std::string::npos) << *written;
  EXPECT_NE(written->find("// Weights 1 and 2 (numbers in comments stay)."), std::string::npos);
  EXPECT_NE(written->find("int after = 99;"), std::string::npos);
  // Writing the same numbers back gives the same text.
  EXPECT_EQ(write_weights(sample_header, *read_weights(sample_header)), std::string(sample_header));
}

TEST(WeightsWriter, RefusesWhatItCannotRewriteSafely) {
  EXPECT_FALSE(write_weights(sample_header, {1, 2, 3}));  // count differs
  const char* const unreadable[] = {
      "inline constexpr W default_weights = {1, 2.5};",
      "inline constexpr W default_weights = {1, FU};",
      "inline constexpr W default_weights = {1, 1'000};",
      "inline constexpr W default_weights = {1, 2u};",
      "inline constexpr W default_weights = {1, 2",
      "inline constexpr W default_weights = {1, 99999999999};",
      "inline constexpr W default_weights = {1, -};",
      "struct W { int a; };",
  };
  for (const char* text : unreadable) EXPECT_FALSE(read_weights(text)) << text;
}

// The writer can only rewrite eval_weights.h if the file spells out every
// field in declaration order.
TEST(WeightsWriter, RealHeaderHoldsEveryWeightInOrder) {
  std::ifstream in(TAVIKORUN_SOURCE_DIR "/src/engine/eval/eval_weights.h");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const auto values = read_weights(text.str());
  ASSERT_TRUE(values);
  const FlatWeights flat = to_flat(engine::default_weights);
  EXPECT_EQ(*values, std::vector<int>(flat.begin(), flat.end()));
}

TEST(WeightsWriter, RealKingTablesHeaderHoldsEveryEntryInOrder) {
  std::ifstream in(TAVIKORUN_SOURCE_DIR "/src/engine/eval/eval_king_tables.h");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const auto values = read_weights(text.str(), "default_king_tables");
  ASSERT_TRUE(values);
  const std::vector<double> tables = king_tables_vector(engine::default_king_tables);
  EXPECT_EQ(std::vector<double>(values->begin(), values->end()), tables);
  EXPECT_EQ(king_tables_vector(king_tables_from(tables)), tables);
}

std::vector<engine::Board> playout_boards(int games, int plies) {
  std::mt19937 rng(20261220);
  std::vector<engine::Board> out;
  for (int g = 0; g < games; ++g) {
    engine::Board b;
    engine::set_board(b, initial_position, SENTE);
    for (int ply = 0; ply < plies; ++ply) {
      static engine::MoveList legal;
      engine::generate_legal(b, legal);
      if (legal.count == 0) break;
      const engine::MoveWord m = random_move_preferring_captures(
          b, std::span<const engine::MoveWord>(legal.moves, static_cast<std::size_t>(legal.count)), rng);
      engine::Undo u;
      engine::make_move(b, m, u);
      out.push_back(b);
    }
  }
  return out;
}

TEST(EvaluateWith, DefaultWeightsGiveTheSearchEvaluation) {
  for (const engine::Board& b : playout_boards(20, 150))
    ASSERT_EQ(engine::evaluate_with(engine::default_weights, b), engine::evaluate(b));
}

// Raising the value of a pawn on the board and of one in hand moves the score
// by exactly that much per pawn of difference, from the side to move (with no
// knee, so that material counts whole).
TEST(EvaluateWith, MaterialFollowsTheGivenWeights) {
  engine::EvalWeights linear = engine::default_weights;
  linear.material_knee = 0;
  engine::EvalWeights w = linear;
  w.piece[FU] += 10;
  w.hand[FU] += 7;
  for (const engine::Board& b : playout_boards(10, 150)) {
    int board_pawns = 0;
    for (int s : engine::board_squares) board_pawns += b.sq[s] == FU ? 1 : b.sq[s] == -FU ? -1 : 0;
    const int hand_pawns = b.hand[SENTE][FU] - b.hand[GOTE][FU];
    const int sign = b.side == SENTE ? 1 : -1;
    ASSERT_EQ(engine::evaluate_with(w, b) - engine::evaluate_with(linear, b),
              sign * (10 * board_pawns + 7 * hand_pawns));
  }
}

TEST(GameLines, ReadsTheMatchToolsLine) {
  const std::string line =
      R"({"game":3,"opening":"7g7f","sente":"a","startSfen":"startpos","moves":["7g7f", "3c3d","8h2b+"],)"
      R"("result":"0-1","winner":"B","reason":"checkmate","plies":3,"times":[1,2,3]})";
  const auto game = parse_json_line(line);
  ASSERT_TRUE(game);
  EXPECT_EQ(game->start_sfen, "startpos");
  EXPECT_EQ(game->moves, (std::vector<std::string>{"7g7f", "3c3d", "8h2b+"}));
  EXPECT_EQ(game->result, "0-1");
  EXPECT_EQ(game->reason, "checkmate");
  const auto again = parse_json_line(to_json_line(*game));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->moves, game->moves);
  EXPECT_EQ(again->result, game->result);
  EXPECT_EQ(again->start_sfen, game->start_sfen);
  EXPECT_TRUE(again->scores.empty());
}

TEST(GameLines, CarryTheSearchScores) {
  GameRecord game;
  game.moves = {"7g7f", "3c3d", "8h2b+"};
  game.result = "1-0";
  game.scores = {30, NO_SCORE, -250};
  const auto again = parse_json_line(to_json_line(game));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->scores, game.scores);
  EXPECT_EQ(again->moves, game.moves);
  EXPECT_FALSE(parse_json_line(R"({"startSfen":"startpos","moves":[],"result":"1-0","scores":[1,x]})"));
}


TEST(GameLines, RejectsBrokenLines) {
  const char* const broken[] = {
      R"({"startSfen":"startpos","moves":["7g7f","3c3d"})",             // no result
      R"({"startSfen":"startpos","moves":["7g7f",3],"result":"1-0"})",  // not a string
      R"({"startSfen":"startpos","moves":["7g7f","result":"1-0"})",     // unclosed array
      R"({"startSfen":"startpos","moves":["7g7f)",
      R"({"A vs B": "+3 -1 =0"})",
      "",
  };
  for (const char* line : broken) EXPECT_FALSE(parse_json_line(line)) << line;
}

GameRecord opening_game() {
  GameRecord game;
  game.moves = {"7g7f", "3c3d", "2g2f", "8c8d", "2f2e", "8d8e",
                "6i7h", "4a3b", "2e2d", "2c2d", "2h2d", "P*2c"};
  game.result = "1-0";
  return game;
}

TEST(Extraction, KeepsQuietPositionsAfterTheOpeningWithTheResult) {
  ExtractOptions options;
  options.skip_plies = 4;
  options.quiet_margin = 1000000;  // keep every position out of check
  const auto samples = extract_positions(opening_game(), options);
  EXPECT_EQ(samples.size(), 9u);  // plies 4..12
  for (const Sample& s : samples) {
    EXPECT_EQ(s.result, 1.0f);
    EXPECT_FALSE(engine::in_check(s.board));
  }
  options.quiet_margin = 0;  // 2d2c-type exchanges pending: some positions go
  EXPECT_LT(extract_positions(opening_game(), options).size(), samples.size());
}

TEST(Extraction, StopsAtAnIllegalMoveAndSkipsUnfinishedGames) {
  ExtractOptions options;
  options.skip_plies = 0;
  options.quiet_margin = 1000000;
  GameRecord game = opening_game();
  game.moves[3] = "8c8a";  // a pawn cannot move back
  EXPECT_EQ(extract_positions(game, options).size(), 4u);
  game.moves[3] = "zz";
  EXPECT_EQ(extract_positions(game, options).size(), 4u);
  game = opening_game();
  game.result = "*";
  EXPECT_TRUE(extract_positions(game, options).empty());
  game.result = "0-1";
  game.start_sfen = "not an sfen";
  EXPECT_TRUE(extract_positions(game, options).empty());
}

// Each position gets the score searched before its move, turned to sente's
// view; moves played without a search give none.
TEST(Extraction, PositionsCarryTheirSearchScoreForSente) {
  ExtractOptions options;
  options.skip_plies = 0;
  options.quiet_margin = 1000000;
  GameRecord game = opening_game();
  game.moves.resize(3);
  game.scores = {40, 5000, NO_SCORE};
  const auto samples = extract_positions(game, options);
  ASSERT_EQ(samples.size(), 4u);
  EXPECT_EQ(samples[0].score, 40);
  EXPECT_EQ(samples[1].score, -options.score_limit);  // gote's +5000, clipped
  EXPECT_EQ(samples[2].score, NO_SCORE);
  EXPECT_EQ(samples[3].score, NO_SCORE);
}

TEST(Samples, RoundTripThroughText) {
  for (const char* line : {"l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1 0.5",
                           "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1 1",
                           "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1 0 cp=-120"}) {
    const auto sample = parse_sample(line);
    ASSERT_TRUE(sample) << line;
    EXPECT_EQ(format_sample(*sample), line);
  }
  EXPECT_FALSE(parse_sample("lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1 2"));
  EXPECT_FALSE(parse_sample("lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP b - 1 1"));
  EXPECT_FALSE(parse_sample("1"));
}

// A synthetic set whose results follow sigmoid(eval) for one known weight: the
// feature sits in Board::material, the weight is piece[FU] per hundred.
struct Synthetic {
  std::vector<Sample> samples;
  static int eval(const engine::EvalWeights& w, const engine::Board& b) {
    return w.piece[FU] * b.material / 100;
  }
};

// The flat index of the pawn's value, the one weight Synthetic::eval reads.
const int pawn_index = offsetof(engine::EvalWeights, piece) / sizeof(int) + FU;

// The built-in weights with the pawn's value set to `value`.
FlatWeights with_pawn_value(int value) {
  FlatWeights w = to_flat(engine::default_weights);
  w[pawn_index] = value;
  return w;
}

Synthetic synthetic_set(int true_weight) {
  Synthetic set;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> feature(-600, 600);
  std::uniform_real_distribution<double> draw(0, 1);
  for (int i = 0; i < 4000; ++i) {
    Sample s;
    std::memset(&s.board, 0, sizeof s.board);
    s.board.material = feature(rng);
    const double p = 1 / (1 + std::pow(10.0, -(true_weight * s.board.material / 100) / 400.0));
    s.result = draw(rng) < p ? 1.0f : 0.0f;
    set.samples.push_back(s);
  }
  return set;
}

TEST(Descent, FindsTheWeightBehindTheResults) {
  const Synthetic set = synthetic_set(150);
  const FlatWeights start = with_pawn_value(60);
  DescentOptions options;
  options.k = 1.0;
  options.threads = 2;
  options.first_step = 16;
  double after = 0;
  const double before = loss(set.samples, start, options.k, options.threads, Synthetic::eval);
  const FlatWeights tuned = descend(set.samples, start, options, after, Synthetic::eval);
  EXPECT_LT(after, before);
  EXPECT_NEAR(after, loss(set.samples, tuned, options.k, options.threads, Synthetic::eval), 1e-12);
  EXPECT_NEAR(tuned[pawn_index], 150, 25);
  // Weights the evaluation does not read are left as they were.
  for (int i = 0; i < WEIGHT_COUNT; ++i)
    if (i != pawn_index) {
      EXPECT_EQ(tuned[i], start[i]) << i;
    }
}

TEST(Descent, FrozenWeightsStay) {
  const Synthetic set = synthetic_set(150);
  DescentOptions options;
  options.threads = 1;
  options.frozen.assign(WEIGHT_COUNT, false);
  options.frozen[pawn_index] = true;
  double after = 0;
  const FlatWeights start = to_flat(engine::default_weights);
  EXPECT_EQ(descend(set.samples, start, options, after, Synthetic::eval), start);
  EXPECT_TRUE(structural_weights()[offsetof(engine::EvalWeights, king_danger_divisor) / sizeof(int)]);
}

// A strong pull toward the start keeps the weight short of the truth.
TEST(Descent, PullTowardTheStartHoldsWeightsBack) {
  const Synthetic set = synthetic_set(150);
  const FlatWeights start = with_pawn_value(60);
  DescentOptions options;
  options.threads = 2;
  options.first_step = 16;
  double after = 0;
  options.l2 = 1e-3;
  EXPECT_EQ(descend(set.samples, start, options, after, Synthetic::eval)[pawn_index], 60);
  options.l2 = 1e-6;
  const int pulled = descend(set.samples, start, options, after, Synthetic::eval)[pawn_index];
  EXPECT_GT(pulled, 60);
  EXPECT_LT(pulled, 150);
}

// Held-out positions that disagree with the training ones stop the descent
// where it began.
TEST(Descent, EarlyStoppingKeepsTheWeightsBestOnHeldOutPositions) {
  const Synthetic training = synthetic_set(150);
  const Synthetic held_out = synthetic_set(60);
  const FlatWeights start = with_pawn_value(60);
  DescentOptions options;
  options.threads = 2;
  options.validate = [&](const FlatWeights& w) { return loss(held_out.samples, w, 1.0, 1, Synthetic::eval); };
  double after = 0;
  const FlatWeights tuned = descend(training.samples, start, options, after, Synthetic::eval);
  EXPECT_EQ(tuned[pawn_index], 60);
  EXPECT_NEAR(after, loss(training.samples, start, 1.0, 1, Synthetic::eval), 1e-12);
}

// Held-out positions that agree with the training ones let the descent refine
// its step as far as it goes without them.
TEST(Descent, EarlyStoppingStillRefinesTheStep) {
  const Synthetic set = synthetic_set(150);
  const FlatWeights start = with_pawn_value(61);
  DescentOptions options;
  options.threads = 2;
  options.first_step = 16;
  double after = 0;
  const int unchecked = descend(set.samples, start, options, after, Synthetic::eval)[pawn_index];
  options.validate = [&](const FlatWeights& w) { return loss(set.samples, w, 1.0, 1, Synthetic::eval); };
  EXPECT_EQ(descend(set.samples, start, options, after, Synthetic::eval)[pawn_index], unchecked);
}

// The linear view of a position gives the engine's evaluation for any tables.
TEST(LinearSet, BasePlusTablesIsTheEvaluation) {
  std::vector<Sample> samples;
  for (const engine::Board& b : playout_boards(5, 120)) samples.push_back({b, 0.5f});
  const LinearSet set = linear_set(samples);
  ASSERT_EQ(set.size(), samples.size());
  engine::KingTables t{};
  t.own[KI][9][1] = 40;
  t.enemy[GI][7][0] = -25;
  t.enemy[HI][6][2] = 13;
  const std::vector<double> w = king_tables_vector(t);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const engine::Board& b = samples[i].board;
    const int expected = sente_eval(engine::default_weights, b) -
                         engine::king_table_score(engine::default_king_tables, b) + engine::king_table_score(t, b);
    ASSERT_EQ(linear_eval(set, w, i), expected) << i;
  }
}

// The target mixes the result with the win chance of the search score.
TEST(LinearSet, TargetMixesResultAndScore) {
  std::vector<Sample> samples;
  for (const engine::Board& b : playout_boards(1, 2)) samples.push_back({b, 1.0f});
  samples[1].score = -400;
  const LinearSet set = linear_set(samples, 0.25, 1.0);
  EXPECT_FLOAT_EQ(set.result[0], 1.0f);  // no score: the result
  EXPECT_FLOAT_EQ(set.result[1], static_cast<float>(0.25 * 1.0 + 0.75 / 11.0));
}

// A synthetic linear set: feature 0 on every sample with a random sign and
// results drawn from sigmoid(true_weight * sign); feature 1 on only a few.
LinearSet synthetic_linear(double true_weight, int count, unsigned seed) {
  LinearSet set;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> draw(0, 1);
  for (int i = 0; i < count; ++i) {
    const int sign = rng() % 2 ? 1 : -1;
    set.base.push_back(0);
    set.feature.push_back(0);
    set.sign.push_back(static_cast<std::int8_t>(sign));
    if (i % 500 == 0) {
      set.feature.push_back(1);
      set.sign.push_back(1);
    }
    set.begin.push_back(static_cast<std::uint32_t>(set.feature.size()));
    const double p = 1 / (1 + std::pow(10.0, -true_weight * sign / 400.0));
    set.result.push_back(draw(rng) < p ? 1.0f : 0.0f);
  }
  return set;
}

TEST(FitLinear, FindsTheWeightBehindTheResults) {
  const LinearSet set = synthetic_linear(120, 20000, 3);
  GradientOptions options;
  options.rate = 0.3;  // one entry a position: the steps do not add up
  options.max_epochs = 100;
  const std::vector<double> start{0, 0};
  const std::vector<double> fitted = fit_linear(set, start, options);
  EXPECT_NEAR(fitted[0], 120, 15);
  EXPECT_LT(linear_log_loss(set, fitted, 1.0), linear_log_loss(set, start, 1.0));
  EXPECT_LT(linear_squared_loss(set, fitted, 1.0), linear_squared_loss(set, start, 1.0));
  // Weights too few positions use stay where they were.
  options.min_count = 100;
  EXPECT_EQ(fit_linear(set, start, options)[1], 0);
}

TEST(FitLinear, PullTowardTheStartHoldsWeightsBack) {
  const LinearSet set = synthetic_linear(120, 20000, 3);
  GradientOptions options;
  options.rate = 0.3;  // one entry a position: the steps do not add up
  options.max_epochs = 100;
  options.l2 = 1e-6;
  const double pulled = fit_linear(set, {0, 0}, options)[0];
  EXPECT_GT(pulled, 10);
  EXPECT_LT(pulled, 100);
}

// Held-out positions that disagree with the training ones keep the start.
TEST(FitLinear, EarlyStoppingKeepsTheWeightsBestOnHeldOutPositions) {
  const LinearSet training = synthetic_linear(120, 5000, 3);
  const LinearSet held_out = synthetic_linear(-120, 5000, 4);
  GradientOptions options;
  options.held_out = &held_out;
  options.patience = 5;
  EXPECT_EQ(fit_linear(training, {0, 0}, options), (std::vector<double>{0, 0}));
}

TEST(FitK, RecoversTheScaleOfTheResults) {
  const Synthetic set = synthetic_set(150);
  // With piece[FU] = 75 the evaluation is half the truth, so K should come out near 2.
  EXPECT_NEAR(fit_k(set.samples, with_pawn_value(75), 2, Synthetic::eval), 2.0, 0.3);
}

}  // namespace
}  // namespace tune
