// tune-train: trains the engine's net on the inputs of generated positions
// (tune-net features) and writes the quantized net file.
//   tune-train --features FILE --out NET [--epochs N] [--batch N] [--rate X]
//              [--lambda X] [--decay none|cosine|step] [--l2 X]
//              [--validation X] [--seed S] [--threads N] [--from FLOAT] [--float FLOAT]
//              [--keep-best 0|1]
// Defaults: tune::TrainOptions (10 epochs, batch 1024, rate 1e-4, lambda 0.7,
// cosine decay, L2 0.01, 5 % held out, seed 1).
// --threads: 1 unless told (the machine is often shared); 0 takes every
// hardware thread. The net is the same on any number.
// --float writes the float net too; --from starts from one instead of seeded
// random weights (with --epochs 0 it is only quantized again).
// --keep-best 1 (the default) ends with the net of the epoch of the lowest
// held-out loss.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tune/arguments.h"
#include "tune/output_file.h"
#include "tune/trainer.h"

namespace {

constexpr std::int64_t MAX_BATCH = 1 << 20;

int usage() {
  std::cerr << "usage: tune-train --features FILE --out NET [--epochs N] [--batch N] [--rate X] [--lambda X] "
               "[--decay none|cosine|step] [--l2 X] [--validation X] [--seed S] [--threads N] [--from FLOAT] "
               "[--float FLOAT] [--keep-best 0|1]\n";
  return 2;
}

bool decay(std::string_view text, tune::Decay& out) {
  if (text == "none") out = tune::Decay::none;
  else if (text == "cosine") out = tune::Decay::cosine;
  else if (text == "step") out = tune::Decay::step;
  else return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string features, out, from, float_out;
  tune::TrainOptions options;
  for (int i = 1; i < argc; i += 2) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) {
      std::cerr << "tune-train: " << arg << " needs a value\n";
      return usage();
    }
    const char* value = argv[i + 1];
    std::string wrong;
    std::int64_t n = 0;
    double x = 0;
    if (arg == "--features")
      features = value;
    else if (arg == "--out")
      out = value;
    else if (arg == "--from")
      from = value;
    else if (arg == "--float")
      float_out = value;
    else if (arg == "--epochs") {
      if ((wrong = tune::whole_argument<std::int64_t>(arg, value, 0, 1000, n)).empty())
        options.epochs = static_cast<int>(n);
    } else if (arg == "--batch") {
      if ((wrong = tune::whole_argument<std::int64_t>(arg, value, 1, MAX_BATCH, n)).empty())
        options.batch = static_cast<int>(n);
    } else if (arg == "--rate") {
      if ((wrong = tune::real_argument(arg, value, 0, 1000, x)).empty() && x == 0)
        wrong = "--rate: must be above 0";
      options.rate = static_cast<float>(x);
    } else if (arg == "--lambda") {
      if ((wrong = tune::real_argument(arg, value, 0, 1, x)).empty()) options.lambda = static_cast<float>(x);
    } else if (arg == "--decay") {
      if (!decay(value, options.decay))
        wrong = "--decay: '" + std::string(value) + "' is not none, cosine or step";
    } else if (arg == "--l2") {
      if ((wrong = tune::real_argument(arg, value, 0, 1000, x)).empty()) options.l2 = static_cast<float>(x);
    } else if (arg == "--keep-best") {
      if ((wrong = tune::whole_argument<std::int64_t>(arg, value, 0, 1, n)).empty())
        options.keep_best = n == 1;
    } else if (arg == "--validation") {
      if ((wrong = tune::real_argument(arg, value, 0, 1, x)).empty() && x == 1)
        wrong = "--validation: must be below 1";
      options.validation = x;
    } else if (arg == "--seed") {
      std::uint64_t seed = 0;
      if ((wrong = tune::whole_argument<std::uint64_t>(arg, value, 0, UINT64_MAX, seed)).empty())
        options.seed = seed;
    } else if (arg == "--threads") {
      if ((wrong = tune::whole_argument<std::int64_t>(arg, value, 0, 1024, n)).empty())
        options.threads = n == 0 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))
                                 : static_cast<int>(n);
    } else {
      std::cerr << "tune-train: unknown argument " << arg << '\n';
      return usage();
    }
    if (!wrong.empty()) {
      std::cerr << "tune-train: " << wrong << '\n';
      return usage();
    }
  }
  if (features.empty() || out.empty() || (options.epochs == 0 && from.empty())) return usage();
  // An output that is an input would be lost before it is read.
  for (const std::string& output : {out, float_out}) {
    for (const std::string& input : {features, from}) {
      if (!output.empty() && !input.empty() && tune::same_file(output, input)) {
        std::cerr << "tune-train: " << output << " is also an input (" << input << "); write elsewhere\n";
        return 1;
      }
    }
  }
  if (!float_out.empty() && (float_out == out || tune::same_file(float_out, out))) {
    std::cerr << "tune-train: --out and --float name one file (" << out << ")\n";
    return 1;
  }
  std::vector<tune::FeatureSample> samples;
  std::string error;
  if (!tune::read_samples(features, samples, error)) {
    std::cerr << "tune-train: " << error << '\n';
    return 1;
  }
  if (samples.empty()) {
    std::cerr << "tune-train: " << features << " holds no positions to train on\n";
    return 1;
  }
  std::cerr << "tune-train: " << samples.size() << " positions, " << options.epochs << " epochs, seed " << options.seed
            << ", " << options.threads << " thread" << (options.threads == 1 ? "" : "s") << "; batch " << options.batch
            << ", rate " << options.rate << ", decay "
            << (options.decay == tune::Decay::cosine ? "cosine" : options.decay == tune::Decay::step ? "step" : "none")
            << ", l2 " << options.l2 << ", lambda " << options.lambda << '\n';
  options.log = [](const std::string& line) { std::cerr << line << std::endl; };
  const auto started = std::chrono::steady_clock::now();
  tune::FloatNet net = tune::initial_net(options.seed);
  if (!from.empty() && !tune::load_float_net(from, net, error)) {
    std::cerr << "tune-train: " << error << '\n';
    return 1;
  }
  if (!from.empty() && options.validation > 0) {
    // The start's own held-out loss: what the training has to beat.
    const auto held = static_cast<std::size_t>(static_cast<double>(samples.size()) * options.validation);
    const std::vector<tune::FeatureSample> start_held(samples.end() - static_cast<std::ptrdiff_t>(held),
                                                      samples.end());
    char line[120];
    std::snprintf(line, sizeof line, "start: validation loss %.6f",
                  tune::mean_loss(net, start_held, options.lambda, options.threads));
    std::cerr << line << std::endl;
  }
  const tune::TrainReport report = tune::train(net, samples, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Calibration from the start of the training positions: the held-out ones stay unseen.
  const std::size_t calibrating = std::min<std::size_t>(
      20000, samples.size() - report.validation_samples.size());
  const auto quantized = tune::quantize(
      net, std::vector<tune::FeatureSample>(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(calibrating)));
  const std::vector<std::uint8_t> bytes = engine::nnue::net_bytes(*quantized);
  tune::OutputFile net_file(out);
  std::FILE* f = net_file.open(error);
  const bool written =
      f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && net_file.commit(error);
  if (!written) {
    std::cerr << "tune-train: " << (error.empty() ? "cannot write " + out : error) << '\n';
    return 1;
  }
  if (!float_out.empty() && !tune::save_float_net(net, float_out, error)) {
    std::cerr << "tune-train: " << error << '\n';
    return 1;
  }
  const tune::QuantizationReport q = tune::quantization_report(net, *quantized, report.validation_samples);
  std::cerr << "tune-train: " << seconds << " s training; " << out << " written; on the "
            << report.validation_samples.size() << " validation positions the quantized net differs from the float one by "
            << q.mean << " cp on average (" << q.signed_mean << " signed), " << q.largest
            << " cp at most; its units by " << q.layer[0] << ", " << q.layer[1] << ", " << q.layer[2]
            << " of 127 (sums, hidden, hidden)\n";
  return 0;
}
