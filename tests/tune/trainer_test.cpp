// The network's trainer on a tiny set: samples read back, the loss falls,
// a seed gives the same net again, the quantized net keeps to the float one,
// and the engine loads the file and plays with it.
#include "tune/trainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/board.h"
#include "engine/engine.h"
#include "engine/eval/eval.h"
#include "engine/game_state.h"
#include "engine/movegen.h"
#include "rules/legal.h"
#include "support/engine_playout.h"

namespace tune {
namespace {

// Positions of seeded random playouts labelled by the classical evaluation:
// a target the net can learn from its inputs alone.
std::vector<FeatureSample> playout_samples(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<FeatureSample> out;
  static engine::MoveList list;
  while (static_cast<int>(out.size()) < count) {
    engine::Board b;
    engine::set_board(b, initial_position, SENTE);
    for (int ply = 0; ply < 120 && static_cast<int>(out.size()) < count; ++ply) {
      engine::generate_legal(b, list);
      if (list.count == 0) break;
      FeatureSample s;
      int lit[engine::nnue::MAX_ACTIVE];
      for (int view = 0; view < 2; ++view) {
        EXPECT_EQ(engine::nnue::active_inputs(b, view == 0 ? b.side : b.side ^ 1, lit), ACTIVE_INPUTS);
        for (int k = 0; k < ACTIVE_INPUTS; ++k) s.inputs[view][k] = static_cast<FeatureInput>(lit[k]);
      }
      s.score = std::clamp(engine::evaluate(b), -2000, 2000);
      s.result = s.score > 200 ? 1 : s.score < -200 ? -1 : 0;
      out.push_back(s);
      const engine::MoveWord m =
          random_move_preferring_captures(b, std::span(list.moves, static_cast<std::size_t>(list.count)), rng);
      engine::Undo u;
      engine::make_move(b, m, u);
    }
  }
  return out;
}

std::string temp_file(const char* name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = testing::TempDir() + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return path;
  // An empty vector's data() may be null, which fwrite may not be given.
  if (!bytes.empty()) {
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  }
  std::fclose(f);
  return path;
}

TEST(TrainerSamples, ReadBackAsWrittenAndRefusedWhenDamaged) {
  std::vector<FeatureSample> samples = playout_samples(50, 1);
  // The build's last input, which a record must hold whole (beyond 16 bits with 45 buckets).
  samples[0].inputs[1][ACTIVE_INPUTS - 1] = static_cast<FeatureInput>(engine::nnue::INPUTS - 1);
  std::vector<std::uint8_t> bytes;
  for (const FeatureSample& s : samples) {
    std::uint8_t record[FEATURE_RECORD_BYTES];
    pack_sample(s, record);
    bytes.insert(bytes.end(), record, record + FEATURE_RECORD_BYTES);
  }
  std::vector<FeatureSample> back;
  std::string error;
  ASSERT_TRUE(read_samples(temp_file("samples.feat", bytes), back, error)) << error;
  ASSERT_EQ(back.size(), samples.size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_TRUE(std::equal(&back[i].inputs[0][0], &back[i].inputs[0][0] + 2 * ACTIVE_INPUTS, &samples[i].inputs[0][0]));
    EXPECT_EQ(back[i].score, samples[i].score);
    EXPECT_EQ(back[i].result, samples[i].result);
  }
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 3);
  back.clear();
  EXPECT_FALSE(read_samples(temp_file("cut.feat", cut), back, error));
  EXPECT_NE(error.find("unfinished"), std::string::npos) << error;
  std::vector<std::uint8_t> bad = bytes;
  bad[sizeof(FeatureInput) - 1] = 0xff;  // the first input of the first sample beyond the inputs
  back.clear();
  EXPECT_FALSE(read_samples(temp_file("bad.feat", bad), back, error));
  EXPECT_NE(error.find("malformed"), std::string::npos) << error;
}

// The whole way from samples to a net the engine plays with.
TEST(TrainerPipeline, TheLossFallsAndTheEngineLoadsTheQuantizedNet) {
  const std::vector<FeatureSample> samples = playout_samples(2000, 2);
  FloatNet net = initial_net(5);
  TrainOptions options;
  options.epochs = 6;
  options.batch = 64;
  options.validation = 0.1;
  options.seed = 5;
  // A small step: with a large one, Adam's full-size steps on rows that one
  // position uses learn that position by heart, and the held-out loss rises.
  options.rate = 1e-4f;
  const TrainReport report = train(net, samples, options);
  ASSERT_EQ(report.training_loss.size(), 6u);
  EXPECT_LT(report.training_loss.back(), 0.6 * report.training_loss.front());
  EXPECT_LT(report.validation_loss.back(), report.validation_loss.front());
  EXPECT_EQ(report.validation_samples.size(), 200u);

  // The integers follow the floats: within 80 cp everywhere, 15 cp on average.
  const auto quantized = quantize(net);
  EXPECT_LE(largest_difference(net, *quantized, report.validation_samples), 80);
  double total = 0;
  for (const FeatureSample& s : report.validation_samples)
    total += std::abs(std::lround(float_output(net, s) * SCORE_SCALE) - engine_score(*quantized, s));
  EXPECT_LE(total / static_cast<double>(report.validation_samples.size()), 15.0);
  // The report says the same, and the sums' units are rounded, not cut down.
  const QuantizationReport q = quantization_report(net, *quantized, report.validation_samples);
  EXPECT_NEAR(q.mean, total / static_cast<double>(report.validation_samples.size()), 1e-9);
  EXPECT_EQ(q.largest, largest_difference(net, *quantized, report.validation_samples));
  EXPECT_LE(q.layer[0], 0.5);
  EXPECT_LE(std::abs(q.signed_mean), q.mean);
  // Biases corrected on these positions take back the shift the rounding left.
  const QuantizationReport corrected =
      quantization_report(net, *quantize(net, report.validation_samples), report.validation_samples);
  EXPECT_LE(std::abs(corrected.signed_mean), 1.0);
  EXPECT_LE(corrected.mean, q.mean);
  EXPECT_LE(corrected.layer[1], q.layer[1]);

  const std::string path = temp_file("trained.net", engine::nnue::net_bytes(*quantized));
  engine::Engine engine;
  engine::Options engine_options;
  engine_options.eval_file = path;
  ASSERT_TRUE(engine.set_options(engine_options)) << engine.eval_file_error();
  engine::Game game;
  std::copy(std::begin(initial_position), std::end(initial_position), game.start);
  engine::Control control;
  engine::Limits limits;
  limits.depth = 4;
  for (int move = 0; move < 6; ++move) {
    const engine::Result r = engine.search(game, limits, control, nullptr);
    ASSERT_FALSE(r.resign);
    engine::GameState state;
    engine::replay_game(game, state);
    engine::MoveWord legal[MAX_MOVES];
    const int n = engine::root_moves(state, legal);
    const engine::MoveWord played = engine::from_engine_move(state.board, r.best);
    ASSERT_NE(std::find(legal, legal + n, played), legal + n) << "move " << move;
    game.moves.push_back(r.best);
  }
  std::remove(path.c_str());
}

TEST(TrainerPipeline, TheSameSeedAndDataGiveTheSameNet) {
  const std::vector<FeatureSample> samples = playout_samples(300, 3);
  TrainOptions options;
  options.epochs = 2;
  options.batch = 32;
  options.seed = 9;
  FloatNet a = initial_net(9), b = initial_net(9);
  train(a, samples, options);
  train(b, samples, options);
  EXPECT_EQ(engine::nnue::net_bytes(*quantize(a)), engine::nnue::net_bytes(*quantize(b)));
  options.seed = 10;
  FloatNet c = initial_net(9);
  train(c, samples, options);
  EXPECT_NE(engine::nnue::net_bytes(*quantize(a)), engine::nnue::net_bytes(*quantize(c)));
}

// A net whose float weights are lost is made float again: quantizing that
// gives the same bytes (biases corrected on calibration positions included),
// the float net scores as the integers do, and what the buckets share sits
// in the shared rows, where the L2 pull on the buckets' own rows leaves it.
TEST(TrainerDequantize, QuantizingTheFloatNetGivesTheNetAgain) {
  const std::vector<FeatureSample> samples = playout_samples(600, 6);
  FloatNet trained = initial_net(6);
  TrainOptions options;
  options.epochs = 2;
  options.batch = 64;
  options.validation = 0;
  train(trained, samples, options);
  const struct {
    const char* name;
    std::unique_ptr<engine::nnue::Net> net;
  } cases[] = {
      {"random", engine::nnue::random_net(7)},
      {"trained", quantize(trained)},
      {"trained, biases corrected", quantize(trained, samples)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FloatNet f = dequantize(*c.net);
    EXPECT_EQ(engine::nnue::net_bytes(*quantize(f)), engine::nnue::net_bytes(*c.net));
    constexpr int SHARED = engine::nnue::INPUTS_PER_BUCKET, H = engine::nnue::L1;
    double largest_sum = 0;
    for (int r = 0; r < SHARED; r += 97)
      for (int j = 0; j < H; j += 13) {
        double sum = 0;
        for (int b = 0; b < engine::nnue::KING_BUCKETS; ++b)
          sum += f.w1[static_cast<std::size_t>(b * SHARED + r) * H + j];
        largest_sum = std::max(largest_sum, std::abs(sum));
      }
    EXPECT_LT(largest_sum, 1e-4);
  }
  // On the float side the rounding is gone, not the integers' scale: the two
  // score a position alike.
  const FloatNet f = dequantize(*cases[2].net);
  double total = 0;
  for (const FeatureSample& s : samples)
    total += std::abs(std::lround(float_output(f, s) * SCORE_SCALE) - engine_score(*cases[2].net, s));
  EXPECT_LE(total / static_cast<double>(samples.size()), 15.0);
}

// A float net saved and read back quantizes to the same bytes; a file of
// other shapes or length is refused and leaves the net as it was.
TEST(TrainerFloatNet, ReadsBackAsWrittenAndRefusesOtherFiles) {
  const FloatNet net = initial_net(4);
  std::string error;
  const std::string path = testing::TempDir() + "net.float";
  ASSERT_TRUE(save_float_net(net, path, error)) << error;
  FloatNet back = initial_net(5);
  ASSERT_TRUE(load_float_net(path, back, error)) << error;
  EXPECT_EQ(engine::nnue::net_bytes(*quantize(back)), engine::nnue::net_bytes(*quantize(net)));

  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<std::uint8_t> bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
  std::fclose(f);
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  std::vector<std::uint8_t> other_shape = bytes;
  other_shape[8] ^= 1;  // the first tensor's count
  const std::vector<std::uint8_t> cases[] = {std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1), longer,
                                            other_shape, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8)};
  for (const auto& damaged : cases) {
    FloatNet kept = initial_net(6);
    error.clear();
    EXPECT_FALSE(load_float_net(temp_file("damaged.float", damaged), kept, error)) << damaged.size();
    EXPECT_NE(error.find("not a float net"), std::string::npos) << error;
    EXPECT_EQ(kept.w2, initial_net(6).w2);
  }
  EXPECT_FALSE(load_float_net(testing::TempDir() + "no-such.float", back, error));
  std::remove(path.c_str());
}

// The starting pieces with the kings moved to `sente` and `gote` (a piece
// that stood there takes the king's place): 40 pieces, kings anywhere.
engine::Board kings_on(int sente, int gote) {
  Position p;
  std::copy(std::begin(initial_position), std::end(initial_position), p);
  const int kings[2][2] = {{OU, sente}, {-OU, gote}};
  for (const auto& [code, to] : kings) std::swap(p[std::find(p + 1, p + 82, code) - p], p[to]);
  engine::Board b;
  engine::set_board(b, p, SENTE);
  return b;
}

// A float net of 9 king buckets read into this build's buckets scores every
// position exactly as it did, each net given its own layout's inputs: the
// sente king on each square (so in each of this build's buckets), gote's on
// others. The parent's buckets all differ, so a bucket filled from the wrong
// parent shows. Any other file is refused, the net left as it was.
TEST(TrainerFloatNet, AWidenedNetScoresAsItsNineBucketParent) {
  constexpr int SHARED = engine::nnue::INPUTS_PER_BUCKET, H = engine::nnue::L1, NARROW = 9;
  FloatNet narrow = initial_net(8);
  narrow.w1.assign(static_cast<std::size_t>(NARROW) * SHARED * H, 0.0f);
  std::mt19937 rng(8);
  std::normal_distribution<float> own_row(0.0f, 0.03f);
  for (float& w : narrow.w1) w = own_row(rng);
  std::string error;
  const std::string path = testing::TempDir() + "narrow.float";
  ASSERT_TRUE(save_float_net(narrow, path, error)) << error;
  FloatNet wide;
  ASSERT_TRUE(load_widened_float_net(path, wide, error)) << error;
  ASSERT_EQ(wide.w1.size(), static_cast<std::size_t>(engine::nnue::INPUTS) * H);

  std::vector<int> buckets;
  for (int square = 1; square <= 81; ++square) {
    const engine::Board b = kings_on(square, (square + 37) % 81 + 1);
    FeatureSample own, parents;
    for (int view = 0; view < 2; ++view) {
      int lit[engine::nnue::MAX_ACTIVE];
      ASSERT_EQ(engine::nnue::active_inputs(b, view, lit), ACTIVE_INPUTS);
      // An input's place within its bucket is the same in both layouts.
      const int king = engine::rules_square[b.king[view]];
      const int from = engine::nnue::king_view(view, king).base;
      const int to = engine::nnue::king_view_in(NARROW, view, king).base;
      for (int k = 0; k < ACTIVE_INPUTS; ++k) {
        own.inputs[view][k] = static_cast<FeatureInput>(lit[k]);
        parents.inputs[view][k] = static_cast<FeatureInput>(lit[k] - from + to);
      }
      if (view == SENTE) buckets.push_back(from / SHARED);
    }
    EXPECT_EQ(float_output(wide, own), float_output(narrow, parents)) << "sente king on " << square;
  }
  std::sort(buckets.begin(), buckets.end());
  EXPECT_EQ(std::unique(buckets.begin(), buckets.end()) - buckets.begin(), engine::nnue::KING_BUCKETS);

  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<std::uint8_t> bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
  std::fclose(f);
  const auto with_count = [&](std::size_t at, std::uint64_t count) {
    std::vector<std::uint8_t> b = bytes;
    std::memcpy(&b[at], &count, sizeof count);
    return b;
  };
  // The tensors' counts: w1's after the file's 8-byte magic, b1's after w1.
  const std::size_t w1_count = 8, b1_count = w1_count + 8 + narrow.w1.size() * sizeof(float);
  std::vector<std::uint8_t> longer = bytes, other_magic = bytes;
  longer.push_back(0);
  other_magic[0] ^= 1;
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } refused[] = {
      {"45 buckets", with_count(w1_count, static_cast<std::uint64_t>(45) * SHARED * H)},
      {"twice the sums", with_count(b1_count, 2 * H)},
      {"cut short", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1)},
      {"longer", longer},
      {"another magic", other_magic},
      {"empty", {}},
  };
  for (const auto& c : refused) {
    FloatNet kept = initial_net(6);
    error.clear();
    EXPECT_FALSE(load_widened_float_net(temp_file("other.float", c.bytes), kept, error)) << c.name;
    EXPECT_NE(error.find("is not a float net of 'king9 x"), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(kept.w1, initial_net(6).w1) << c.name;
  }
  EXPECT_FALSE(load_widened_float_net(testing::TempDir() + "no-such.float", wide, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  std::remove(path.c_str());
}

// Each tensor of the gradient, worked out on threads, is the loss's
// derivative along it: (loss(w + e g) - loss(w - e g)) / 2e = |g|^2. A
// gradient summed into the wrong weight, or lost in the split among the
// threads, fails here; so does one that differs between thread counts.
TEST(TrainerThreads, TheGradientIsTheLossesDerivativeOnAnyNumberOfThreads) {
  const std::vector<FeatureSample> samples = playout_samples(120, 4);
  const FloatNet net = initial_net(11);
  constexpr float lambda = 0.7f;
  const FloatNet one = batch_gradient(net, samples, lambda, 1);
  for (const int threads : {2, 3, 8}) {
    const FloatNet many = batch_gradient(net, samples, lambda, threads);
    EXPECT_EQ(many.w1, one.w1) << threads << " threads";
    EXPECT_EQ(many.shared, one.shared) << threads << " threads";
    EXPECT_EQ(many.b1, one.b1) << threads << " threads";
    EXPECT_EQ(many.w2, one.w2) << threads << " threads";
    EXPECT_EQ(many.w3, one.w3) << threads << " threads";
    EXPECT_EQ(many.b4, one.b4) << threads << " threads";
  }
  const struct {
    const char* name;
    std::vector<float> FloatNet::*tensor;
  } tensors[] = {{"w1", &FloatNet::w1}, {"shared", &FloatNet::shared}, {"b1", &FloatNet::b1},
                 {"w2", &FloatNet::w2}, {"b2", &FloatNet::b2},         {"w3", &FloatNet::w3},
                 {"b3", &FloatNet::b3}, {"w4", &FloatNet::w4},         {"b4", &FloatNet::b4}};
  const FloatNet g = batch_gradient(net, samples, lambda, 3);
  FloatNet probe = net;
  for (const auto& t : tensors) {
    const std::vector<float>& grad = g.*t.tensor;
    double norm = 0;
    for (const float x : grad) norm += static_cast<double>(x) * x;
    ASSERT_GT(norm, 0) << t.name;
    // A step that moves the loss by about a thousandth of itself.
    const double e = 1e-3 * mean_loss(net, samples, lambda) / norm;
    const auto moved = [&](double by) {
      std::vector<float>& w = probe.*t.tensor;
      for (std::size_t i = 0; i < grad.size(); ++i) w[i] = (net.*t.tensor)[i] + static_cast<float>(by * grad[i]);
      const double loss = mean_loss(probe, samples, lambda);
      w = net.*t.tensor;
      return loss;
    };
    const double slope = (moved(e) - moved(-e)) / (2 * e);
    EXPECT_NEAR(slope / norm, 1.0, 0.05) << t.name;
  }
}

// Two threads: the same seed and data give the same net, run after run, and
// it is the net of one thread; the loss falls as on one.
TEST(TrainerThreads, TwoThreadsLearnAndRepeatThemselves) {
  const std::vector<FeatureSample> samples = playout_samples(600, 6);
  TrainOptions options;
  options.epochs = 4;
  options.batch = 50;
  options.validation = 0.1;
  options.seed = 3;
  options.threads = 2;
  FloatNet a = initial_net(3), b = initial_net(3), c = initial_net(3);
  const TrainReport report = train(a, samples, options);
  train(b, samples, options);
  options.threads = 1;
  train(c, samples, options);
  EXPECT_LT(report.training_loss.back(), 0.8 * report.training_loss.front());
  EXPECT_EQ(engine::nnue::net_bytes(*quantize(a)), engine::nnue::net_bytes(*quantize(b)));
  EXPECT_EQ(a.w1, c.w1);
  EXPECT_EQ(a.shared, c.shared);
  EXPECT_EQ(a.w2, c.w2);
  EXPECT_EQ(a.b4, c.b4);
}

TEST(TrainerOptions, TheStepFallsAsTheDecaySays) {
  TrainOptions options;
  options.rate = 1e-3f;
  options.epochs = 9;
  const struct {
    Decay decay;
    int epoch, step;
    float rate;
  } cases[] = {
      {Decay::none, 0, 0, 1e-3f},   {Decay::none, 8, 899, 1e-3f},
      {Decay::cosine, 0, 0, 1e-3f}, {Decay::cosine, 4, 450, 5e-4f}, {Decay::cosine, 8, 899, 3e-9f},
      {Decay::step, 2, 299, 1e-3f}, {Decay::step, 3, 300, 3e-4f},   {Decay::step, 8, 899, 9e-5f},
  };
  for (const auto& c : cases) {
    options.decay = c.decay;
    EXPECT_NEAR(decayed_rate(options, c.epoch, c.step, 900), c.rate, 1e-3 * c.rate + 1e-8)
        << static_cast<int>(c.decay) << " epoch " << c.epoch;
  }
}

// The L2 pull on the buckets' own rows leaves them smaller and keeps what
// the net learns in the shared rows.
TEST(TrainerOptions, L2KeepsTheBucketsRowsSmall) {
  const std::vector<FeatureSample> samples = playout_samples(400, 7);
  TrainOptions options;
  options.epochs = 3;
  options.batch = 40;
  options.rate = 1e-3f;
  options.validation = 0;
  options.l2 = 0;
  FloatNet plain = initial_net(2), pulled = initial_net(2);
  const TrainReport free_report = train(plain, samples, options);
  options.l2 = 1.0f;
  const TrainReport pulled_report = train(pulled, samples, options);
  const auto size = [](const std::vector<float>& w) {
    double sum = 0;
    for (const float x : w) sum += static_cast<double>(x) * x;
    return sum;
  };
  EXPECT_LT(size(pulled.w1), 0.5 * size(plain.w1));
  EXPECT_GT(size(pulled.shared), 0.5 * size(plain.shared));
  EXPECT_LT(pulled_report.training_loss.back(), pulled_report.training_loss.front());
  EXPECT_LT(free_report.training_loss.back(), free_report.training_loss.front());
}

// A step large enough to learn 300 positions by heart: the held-out loss
// passes its lowest before the last epoch, and the net kept is that
// epoch's (or the last one's, when asked to).
TEST(TrainerOptions, KeepsTheNetOfTheBestHeldOutEpoch) {
  const std::vector<FeatureSample> samples = playout_samples(300, 8);
  TrainOptions options;
  options.epochs = 8;
  options.batch = 16;
  options.rate = 3e-3f;
  options.validation = 0.2;
  options.decay = Decay::none;
  options.l2 = 0;
  FloatNet kept = initial_net(3), last = initial_net(3);
  const TrainReport report = train(kept, samples, options);
  const auto& losses = report.validation_loss;
  const auto lowest = std::min_element(losses.begin(), losses.end());
  ASSERT_LT(lowest, losses.end() - 1) << "the held-out loss should rise by the end";
  EXPECT_EQ(report.kept_epoch, lowest - losses.begin() + 1);
  EXPECT_EQ(mean_loss(kept, report.validation_samples, options.lambda), *lowest);
  options.keep_best = false;
  const TrainReport plain = train(last, samples, options);
  EXPECT_EQ(plain.kept_epoch, options.epochs);
  EXPECT_EQ(mean_loss(last, plain.validation_samples, options.lambda), plain.validation_loss.back());
}

}  // namespace
}  // namespace tune
