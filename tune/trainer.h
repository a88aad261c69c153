// The network's trainer: the engine's net shape in floats, trained on the
// inputs of generated positions (tune-net features) against a blend of the
// search score through a sigmoid and the game's result, then quantized to
// the engine's integers (nnue.h).
//
// Float scale: a first-layer sum or hidden value of 1.0 is the integers' 127
// (clipped ReLU to 0..1 in both); the output is in win-chance logits, and
// SCORE_SCALE centipawns are one logit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/nnue/nnue.h"

namespace tune {

inline constexpr int ACTIVE_INPUTS = 40;  // a game's pieces, on the board or in hand
inline constexpr float SCORE_SCALE = 600.0f;
// An input's number: 16 bits while the build's inputs fit (9 king buckets),
// else 32. A features file is thus of its build's bucket layout.
using FeatureInput = std::conditional_t<(engine::nnue::INPUTS <= 65536), std::uint16_t, std::uint32_t>;
inline constexpr std::size_t FEATURE_RECORD_BYTES = 2 * ACTIVE_INPUTS * sizeof(FeatureInput) + 4;

// One position: the inputs of the side to move's view, then the other's; its
// search score and its game's result, both from the side to move.
struct FeatureSample {
  FeatureInput inputs[2][ACTIVE_INPUTS];
  int score = 0;
  int result = 0;  // 1 won, 0 drawn, -1 lost
};

// The bytes of one sample in a features file, and back (false: not a sample).
void pack_sample(const FeatureSample& s, std::uint8_t (&out)[FEATURE_RECORD_BYTES]);
bool unpack_sample(const std::uint8_t (&in)[FEATURE_RECORD_BYTES], FeatureSample& s);
bool read_samples(const std::string& path, std::vector<FeatureSample>& out, std::string& error);

struct FloatNet {
  std::vector<float> w1, b1, w2, b2, w3, b3, w4, b4;  // shapes as nnue::Net's
  // A row for each input of a bucket, shared by all buckets while training
  // (an input's weights are its bucket's row plus this one): what a piece on
  // a square is worth wherever the king stands is learnt from every position,
  // and the quantizer folds it into each bucket.
  std::vector<float> shared;
};
// Small seeded random weights that leave the clipped units mostly in range.
FloatNet initial_net(std::uint64_t seed);
// The output, in logits, of the float net.
float float_output(const FloatNet& net, const FeatureSample& s);

// How Adam's step falls over a run: not at all; along half a cosine from
// the full step to 0; by 0.3 after each third of the epochs.
enum class Decay { none, cosine, step };

struct TrainOptions {
  int epochs = 10;
  int batch = 1024;
  float rate = 1e-4f;    // Adam's step (larger ones learn single positions by heart)
  Decay decay = Decay::cosine;
  // An L2 pull towards 0 on the first layer's rows of each king bucket (so
  // towards the shared rows), in the gradient of each row a batch uses.
  // Both defaults had the lowest held-out loss (tune/network.md).
  float l2 = 1e-2f;
  float lambda = 0.7f;   // the search score's share of the target, the result's the rest
  double validation = 0.05;  // the share of positions kept out: the last ones, whole games
  std::uint64_t seed = 1;
  // Each batch's samples are shared out among the threads; the net does not
  // depend on their number (each weight's gradient is summed in the batch's order).
  int threads = 1;
  // The net ends as it was after the epoch with the lowest held-out loss
  // (when there are held-out positions), not after the last.
  bool keep_best = true;
  std::function<void(const std::string&)> log;
};
struct TrainReport {
  std::vector<double> training_loss;    // after each epoch
  std::vector<double> validation_loss;  // likewise
  std::vector<FeatureSample> validation_samples;
  int kept_epoch = 0;  // from 1: the epoch whose net `train` left
};
// Adam's step at batch `step` (from 0) of the run's `steps`, in `epoch` (from 0).
float decayed_rate(const TrainOptions& options, int epoch, int step, int steps);
// Trains `net` in place: the same seed and data give the same net, on any number of threads.
TrainReport train(FloatNet& net, std::vector<FeatureSample> samples, const TrainOptions& options);
// The mean squared error of sigmoid(output) against the blended target.
double mean_loss(const FloatNet& net, const std::vector<FeatureSample>& samples, float lambda, int threads = 1);
// The gradient of that loss over `samples` taken as one batch (rows that no sample uses stay 0).
FloatNet batch_gradient(const FloatNet& net, const std::vector<FeatureSample>& samples, float lambda, int threads);

// The engine's integers for the float net; weights beyond what they hold are
// clamped. With calibration positions, each unit's bias also takes back the
// mean error that its weights' rounding leaves there.
std::unique_ptr<engine::nnue::Net> quantize(const FloatNet& net, const std::vector<FeatureSample>& calibration = {});
// The float net whose quantizing (without calibration) gives `net` again,
// byte for byte: each integer over its scale, the half step of the biases
// taken back. An input's weights are split into the mean over the buckets
// (the shared row) and the bucket's own difference from it, so that the L2
// pull on the buckets' rows keeps what the buckets share.
FloatNet dequantize(const engine::nnue::Net& net);
// The engine's score in centipawns of a sample under a quantized net.
// `seen`, when given, gets the units of its plain path.
int engine_score(const engine::nnue::Net& net, const FeatureSample& s, engine::nnue::Activations* seen = nullptr);
// The largest |float net's centipawns - quantized net's| over `samples`.
int largest_difference(const FloatNet& net, const engine::nnue::Net& quantized, const std::vector<FeatureSample>& samples);
// How far the quantized net is from the float one over `samples`: its
// output in centipawns, and each clipped layer's units in steps of 1/127.
struct QuantizationReport {
  double mean = 0;         // |float - quantized| cp
  double signed_mean = 0;  // float - quantized cp
  int largest = 0;
  double layer[3] = {};    // mean |float - quantized| of the units of the sums' layer and the two hidden ones
};
QuantizationReport quantization_report(const FloatNet& net, const engine::nnue::Net& quantized,
                                       const std::vector<FeatureSample>& samples);

// The float net, to quantize again or go on training: a header that names
// the shapes, then each tensor's floats in turn (little-endian).
bool save_float_net(const FloatNet& net, const std::string& path, std::string& error);
// Refuses a file of other shapes or length.
bool load_float_net(const std::string& path, FloatNet& net, std::string& error);
// Reads the float net of a build of 9 king buckets (and this build's first
// layer) as a net of this build's buckets: each bucket's own rows are those
// of the 9-bucket bucket that its king squares fall in, the shared rows and
// the later layers as they are. So the widened net scores every position as
// the file's net does, and training goes on from there. Refuses any other file.
bool load_widened_float_net(const std::string& path, FloatNet& net, std::string& error);

}  // namespace tune
