// Logistic (Texel) tuning of the evaluation weights: positions labelled with
// their games' results, a fitted scale K, coordinate descent over EvalWeights
// seen as one flat int array, and a writer that puts the numbers back into
// eval_weights.h without touching its layout or comments.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/board.h"
#include "engine/eval/eval_king_tables.h"
#include "engine/eval/eval_weights.h"

namespace tune {

static_assert(sizeof(engine::EvalWeights) % sizeof(int) == 0, "EvalWeights holds only ints");
inline constexpr int WEIGHT_COUNT = sizeof(engine::EvalWeights) / sizeof(int);
using FlatWeights = std::array<int, WEIGHT_COUNT>;

FlatWeights to_flat(const engine::EvalWeights& w);
engine::EvalWeights from_flat(const FlatWeights& flat);

// The integer literals of the `default_weights` initializer in `header`, in
// order; nothing when the initializer is missing or holds anything but
// integers, braces, commas and comments. `name`: the initialized variable.
std::optional<std::vector<int>> read_weights(std::string_view header, std::string_view name = "default_weights");
// `header` with those literals replaced in order by `values`; nothing when
// the initializer cannot be read or holds a different number of literals.
std::optional<std::string> write_weights(std::string_view header, const std::vector<int>& values,
                                         std::string_view name = "default_weights");

// One training position: the board, its game's result for sente (1, 0.5, 0)
// and the game's search score of it for sente (NO_SCORE: none).
struct Sample {
  engine::Board board;
  float result = 0.5f;
  int score = 32767;
};

// One finished game as the match tool writes it: a JSON line with
// "startSfen" ("startpos" or an SFEN), "moves" (USI) and "result".
struct GameRecord {
  std::string start_sfen = "startpos";
  std::vector<std::string> moves;
  std::string result;  // "1-0", "0-1", "1/2-1/2" (anything else: unfinished)
  std::string reason;
  // The search's score before each move, centipawns from the side to move
  // (NO_SCORE: a move not searched); empty when the line has none.
  std::vector<int> scores;
};
inline constexpr int NO_SCORE = 32767;
std::string to_json_line(const GameRecord& game);
// Nothing when the line lacks a field or its moves are not a JSON string array.
std::optional<GameRecord> parse_json_line(std::string_view line);

struct ExtractOptions {
  int skip_plies = 16;    // opening plies left out
  int quiet_margin = 60;  // largest |capture search - static eval| kept, centipawns
  int score_limit = 3000;  // search scores are clipped to +-this
};
// The game's quiet positions (not in check, not in the first plies, static
// evaluation close to a capture search) with the game's result and, where
// the game has one, the search score of the position. Stops at the
// first move that is not legal; an unfinished game gives nothing.
std::vector<Sample> extract_positions(const GameRecord& game, const ExtractOptions& options);

// Capture-only search from the side to move, stand pat on the static evaluation.
int quiet_score(engine::Board& b, int alpha, int beta, int depth = 8);

// "SFEN result" with the result for sente (1, 0.5 or 0), then " cp=SCORE"
// when the sample has a score; and back.
std::string format_sample(const Sample& sample);
std::optional<Sample> parse_sample(std::string_view line);

// What a fit aims at for one sample: its result mixed, by `result_share`,
// with the win chance of its search score at scale k (no score: the result).
double target(const Sample& sample, double result_share, double k);

// Evaluation with given weights, for one sample, from sente's view.
using Evaluator = std::function<int(const engine::EvalWeights&, const engine::Board&)>;
int sente_eval(const engine::EvalWeights& w, const engine::Board& b);

// Mean squared error between the results and 1 / (1 + 10^(-K * eval / 400)).
double loss(const std::vector<Sample>& samples, const FlatWeights& weights, double k, int threads,
            const Evaluator& eval = sente_eval);
// The K that minimises the loss for fixed weights (golden-section search).
double fit_k(const std::vector<Sample>& samples, const FlatWeights& weights, int threads,
             const Evaluator& eval = sente_eval);

struct DescentOptions {
  double k = 1.0;
  int threads = 4;
  int first_step = 8;    // halved whenever a sweep finds nothing better, down to 1
  double seconds = 600;  // time budget
  int max_sweeps = 1000;
  // Pull toward the starting weights: each weight's squared change times
  // this is added to the mean loss, so that weights that only a few positions
  // touch stay near their hand-set values.
  double l2 = 0;
  std::vector<bool> frozen;  // weights left alone (by flat index), empty: none
  std::function<void(const std::string&)> log;
  // The loss on positions kept out of training. When given, it is checked
  // every few weights, the weights that did best on it are the result, and a
  // sweep that moves weights without a new best there ends the descent (early stopping).
  std::function<double(const FlatWeights&)> validate;
};
// Coordinate descent: each sweep moves each weight by +-step when that lowers
// the loss (plus the pull); the step halves when a sweep moves nothing.
// Returns the best weights found; `out_loss` receives their training loss.
FlatWeights descend(const std::vector<Sample>& samples, FlatWeights weights, const DescentOptions& options,
                    double& out_loss, const Evaluator& eval = sente_eval);

// The flat indexes that must keep their value for the evaluation to stay
// sound (the king danger divisor: a divisor, at least 1 and coarse).
std::vector<bool> structural_weights();

// The king-relative tables (eval_king_tables.h) as one vector, own table first.
inline constexpr int KING_TABLE_SIZE = 2 * 16 * 17 * 9;
inline constexpr int king_table_index(int table, int kind, int rank, int file) {
  return ((table * 16 + kind) * 17 + rank) * 9 + file;
}
std::vector<double> king_tables_vector(const engine::KingTables& t);
// Rounded to whole centipawns.
engine::KingTables king_tables_from(const std::vector<double>& v);

// Positions seen as a linear term over the tables on top of a fixed rest:
// sente's evaluation is base + the sum of sign * table[feature].
struct LinearSet {
  std::vector<float> base;
  std::vector<float> result;
  std::vector<std::uint32_t> begin{0};  // sample i's features: [begin[i], begin[i + 1])
  std::vector<std::uint16_t> feature;
  std::vector<std::int8_t> sign;
  std::size_t size() const { return base.size(); }
};
// base: the evaluation with the weights and tables built in, minus the tables'
// part. The target mixes the result, by `result_share`, with the win chance
// of the search score at scale k (samples without a score: the result).
LinearSet linear_set(const std::vector<Sample>& samples, double result_share = 1.0, double k = 1.0);
// Sente's evaluation of sample i with the given tables.
double linear_eval(const LinearSet& set, const std::vector<double>& weights, std::size_t i);

// Mean logistic loss (cross-entropy of the result against the sigmoid of the
// evaluation) and mean squared error, both with scale k as in loss().
double linear_log_loss(const LinearSet& set, const std::vector<double>& weights, double k);
double linear_squared_loss(const LinearSet& set, const std::vector<double>& weights, double k);

struct GradientOptions {
  double k = 1.0;
  // The share of each weight's Newton step taken an epoch: each position
  // moves through some 70 entries at once, so a small one.
  double rate = 0.02;
  int max_epochs = 200;  // full passes over the training positions
  // Each weight's squared distance from its start times this is added to
  // the mean loss.
  double l2 = 0;
  int min_count = 0;  // weights that fewer training positions use stay as they are
  // Held-out positions: the weights best on them are the result, and this
  // many epochs without a new best there end the descent.
  const LinearSet* held_out = nullptr;
  int patience = 30;
  std::function<void(const std::string&)> log;
};
// Full-batch descent on the logistic loss plus the pull, each weight stepped
// by its gradient over its curvature.
std::vector<double> fit_linear(const LinearSet& training, std::vector<double> weights,
                               const GradientOptions& options);

}  // namespace tune
