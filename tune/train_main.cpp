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
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tune/trainer.h"

namespace {

int usage() {
  std::cerr << "usage: tune-train --features FILE --out NET [--epochs N] [--batch N] [--rate X] [--lambda X] "
               "[--decay none|cosine|step] [--l2 X] [--validation X] [--seed S] [--threads N] [--from FLOAT] "
               "[--float FLOAT] [--keep-best 0|1]\n";
  return 2;
}

bool number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return *text != '\0' && *end == '\0' && out >= 0;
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
    if (i + 1 >= argc) return usage();
    const std::string_view arg = argv[i];
    double v = 0;
    const bool ok = number(argv[i + 1], v);
    if (arg == "--features") features = argv[i + 1];
    else if (arg == "--out") out = argv[i + 1];
    else if (arg == "--from") from = argv[i + 1];
    else if (arg == "--float") float_out = argv[i + 1];
    else if (arg == "--epochs" && ok && v <= 1000 && v == std::floor(v)) options.epochs = static_cast<int>(v);
    else if (arg == "--batch" && ok && v >= 1) options.batch = static_cast<int>(v);
    else if (arg == "--rate" && ok && v > 0) options.rate = static_cast<float>(v);
    else if (arg == "--lambda" && ok && v <= 1) options.lambda = static_cast<float>(v);
    else if (arg == "--decay") {
      if (!decay(argv[i + 1], options.decay)) return usage();
    }
    else if (arg == "--l2" && ok) options.l2 = static_cast<float>(v);
    else if (arg == "--keep-best" && ok && (v == 0 || v == 1)) options.keep_best = v == 1;
    else if (arg == "--validation" && ok && v < 1) options.validation = v;
    else if (arg == "--seed" && ok) options.seed = static_cast<std::uint64_t>(v);
    else if (arg == "--threads" && ok && v <= 1024 && v == std::floor(v))
      options.threads = v == 0 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : static_cast<int>(v);
    else return usage();
  }
  if (features.empty() || out.empty() || (options.epochs == 0 && from.empty())) return usage();
  std::vector<tune::FeatureSample> samples;
  std::string error;
  if (!tune::read_samples(features, samples, error)) {
    std::cerr << "tune-train: " << error << '\n';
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
  const tune::TrainReport report = tune::train(net, samples, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Calibration from the start of the training positions: the held-out ones stay unseen.
  const std::size_t calibrating = std::min<std::size_t>(
      20000, samples.size() - report.validation_samples.size());
  const auto quantized = tune::quantize(
      net, std::vector<tune::FeatureSample>(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(calibrating)));
  const std::vector<std::uint8_t> bytes = engine::nnue::net_bytes(*quantized);
  std::FILE* f = std::fopen(out.c_str(), "wb");
  const bool written = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if ((f != nullptr && std::fclose(f) != 0) || !written) {
    std::cerr << "tune-train: cannot write " << out << '\n';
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
