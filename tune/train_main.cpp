// tune-train: trains the engine's net on the inputs of generated positions
// (tune-net features) and writes the quantized net file.
//   tune-train --features FILE --out NET [--epochs N] [--batch N] [--rate X]
//              [--lambda X] [--decay none|cosine|step] [--l2 X]
//              [--validation X] [--seed S] [--threads N]
// Defaults: tune::TrainOptions (10 epochs, batch 1024, rate 1e-4, lambda 0.7,
// cosine decay, L2 0.01, 5 % held out, seed 1).
// --threads: 1 unless told (the machine is often shared); 0 takes every
// hardware thread. The net is the same on any number.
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
               "[--decay none|cosine|step] [--l2 X] [--validation X] [--seed S] [--threads N]\n";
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
  std::string features, out;
  tune::TrainOptions options;
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) return usage();
    const std::string_view arg = argv[i];
    double v = 0;
    const bool ok = number(argv[i + 1], v);
    if (arg == "--features") features = argv[i + 1];
    else if (arg == "--out") out = argv[i + 1];
    else if (arg == "--epochs" && ok && v >= 1) options.epochs = static_cast<int>(v);
    else if (arg == "--batch" && ok && v >= 1) options.batch = static_cast<int>(v);
    else if (arg == "--rate" && ok && v > 0) options.rate = static_cast<float>(v);
    else if (arg == "--lambda" && ok && v <= 1) options.lambda = static_cast<float>(v);
    else if (arg == "--decay") {
      if (!decay(argv[i + 1], options.decay)) return usage();
    }
    else if (arg == "--l2" && ok) options.l2 = static_cast<float>(v);
    else if (arg == "--validation" && ok && v < 1) options.validation = v;
    else if (arg == "--seed" && ok) options.seed = static_cast<std::uint64_t>(v);
    else if (arg == "--threads" && ok && v <= 1024 && v == std::floor(v))
      options.threads = v == 0 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : static_cast<int>(v);
    else return usage();
  }
  if (features.empty() || out.empty()) return usage();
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
  const tune::TrainReport report = tune::train(net, samples, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto quantized = tune::quantize(net);
  const std::vector<std::uint8_t> bytes = engine::nnue::net_bytes(*quantized);
  std::FILE* f = std::fopen(out.c_str(), "wb");
  const bool written = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if ((f != nullptr && std::fclose(f) != 0) || !written) {
    std::cerr << "tune-train: cannot write " << out << '\n';
    return 1;
  }
  double total = 0;
  for (const tune::FeatureSample& s : report.validation_samples)
    total += std::abs(std::lround(tune::float_output(net, s) * tune::SCORE_SCALE) - tune::engine_score(*quantized, s));
  const double mean = report.validation_samples.empty() ? 0 : total / static_cast<double>(report.validation_samples.size());
  std::cerr << "tune-train: " << seconds << " s training; " << out << " written; on the "
            << report.validation_samples.size() << " validation positions the quantized net differs from the float one by "
            << mean << " cp on average, " << tune::largest_difference(net, *quantized, report.validation_samples)
            << " cp at most\n";
  return 0;
}
