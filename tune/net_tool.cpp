// Net files by hand, for timing and trying the engine's network code, and
// the network's inputs of training positions for a trainer:
//   tune-net random SEED PATH     writes a net of seeded random weights to PATH
//   tune-net check PATH           reads PATH as the engine does and says what it found
//   tune-net features DATA OUT    writes the inputs of each position in DATA
//                                 (tune-gen's file) to OUT, FEATURE_RECORD_BYTES each:
//                                 40 u16 inputs of the side to move's view, 40 of the
//                                 other's (u32 in a build of 45 king buckets), i16
//                                 score, i8 result, i8 0 (trainer.h; a position with
//                                 another count of inputs is left out)
//   tune-net dequantize NET FLOAT  writes the float net (tune-train --float's file) whose
//                                 quantizing gives NET again, to train on from a net whose
//                                 float weights are lost (trainer.h, dequantize)
//   tune-net widen FLOAT9 FLOAT   writes the float net of 9 king buckets FLOAT9 as a net of
//                                 this build's 45 (each king square's bucket a copy of its
//                                 9-bucket one, so the same net) to fine-tune from
//                                 (trainer.h, load_widened_float_net)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/board.h"
#include "engine/nnue/nnue.h"
#include "tune/arguments.h"
#include "tune/output_file.h"
#include "tune/trainer.h"
#include "tune/training_data.h"

namespace {

int usage() {
  std::cerr << "usage: tune-net random SEED PATH | tune-net check PATH | tune-net features DATA OUT | "
               "tune-net dequantize NET FLOAT | tune-net widen FLOAT9 FLOAT\n";
  return 2;
}

// The inputs of `view` for the position; false unless there are ACTIVE_INPUTS of them.
bool inputs(const engine::Board& b, int view, tune::FeatureInput* out) {
  int lit[engine::nnue::MAX_ACTIVE];
  if (engine::nnue::active_inputs(b, view, lit) != tune::ACTIVE_INPUTS) return false;
  for (int i = 0; i < tune::ACTIVE_INPUTS; ++i) out[i] = static_cast<tune::FeatureInput>(lit[i]);
  return true;
}

// Writes `bytes` to `path` whole or not at all; false, with the reason said, when it cannot.
bool write_whole(const char* path, const std::vector<std::uint8_t>& bytes) {
  tune::OutputFile out(path);
  std::string error;
  std::FILE* f = out.open(error);
  const bool written =
      f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && out.commit(error);
  if (!written)
    std::cerr << "tune-net: " << (error.empty() ? "cannot write " + std::string(path) : error) << '\n';
  return written;
}

int features(const char* data, const char* path) {
  if (tune::same_file(data, path)) {
    std::cerr << "tune-net: " << path << " is the data itself; the features need a file of their own\n";
    return 1;
  }
  std::vector<tune::TrainingPosition> positions;
  bool partial = false;
  std::string error;
  if (!tune::read_positions(data, positions, partial, error)) {
    std::cerr << "tune-net: " << error << '\n';
    return 1;
  }
  tune::OutputFile out(path);
  std::FILE* f = out.open(error);
  if (f == nullptr) {
    std::cerr << "tune-net: " << error << '\n';
    return 1;
  }
  std::size_t written = 0, left_out = 0;
  for (const tune::TrainingPosition& p : positions) {
    engine::Board b;
    engine::set_board(b, p.position, p.side);
    tune::FeatureSample sample;
    if (!inputs(b, p.side, sample.inputs[0]) || !inputs(b, p.side ^ 1, sample.inputs[1])) {
      ++left_out;
      continue;
    }
    sample.score = p.score;
    sample.result = p.result;
    std::uint8_t record[tune::FEATURE_RECORD_BYTES];
    tune::pack_sample(sample, record);
    if (std::fwrite(record, 1, sizeof record, f) != sizeof record) {
      std::cerr << "tune-net: cannot write " << path << '\n';
      return 1;
    }
    ++written;
  }
  if (!out.commit(error)) {
    std::cerr << "tune-net: " << error << '\n';
    return 1;
  }
  std::cout << path << ": " << written << " positions" << (left_out ? ", " + std::to_string(left_out) + " left out" : "")
            << (partial ? " (the data's unfinished last record skipped)" : "") << '\n';
  return 0;
}

int dequantize(const char* path, const char* float_path) {
  if (tune::same_file(path, float_path)) {
    std::cerr << "tune-net: " << float_path << " is the net itself; the float net needs a file of its own\n";
    return 1;
  }
  std::string error;
  const std::shared_ptr<const engine::nnue::Net> net = engine::nnue::load_net(path, error);
  if (net == nullptr) {
    std::cerr << "tune-net: " << error << '\n';
    return 1;
  }
  const tune::FloatNet f = tune::dequantize(*net);
  // Said when the round trip would not give the net again, which no net this trainer wrote does.
  const std::vector<std::uint8_t> again = engine::nnue::net_bytes(*tune::quantize(f));
  if (again != engine::nnue::net_bytes(*net)) {
    std::cerr << "tune-net: " << path << " cannot be made float so that quantizing gives it again\n";
    return 1;
  }
  if (!tune::save_float_net(f, float_path, error)) {
    std::cerr << "tune-net: " << error << '\n';
    return 1;
  }
  std::cout << float_path << ": the float net of " << path << '\n';
  return 0;
}

int widen(const char* from, const char* float_path) {
  if (engine::nnue::KING_BUCKETS == 9) {
    std::cerr << "tune-net: this build's nets have 9 king buckets already; widen in a build of 45 "
                 "(scripts/build net-fine)\n";
    return 1;
  }
  if (tune::same_file(from, float_path)) {
    std::cerr << "tune-net: " << float_path << " is the net itself; the widened net needs a file of its own\n";
    return 1;
  }
  tune::FloatNet net;
  std::string error;
  if (!tune::load_widened_float_net(from, net, error) || !tune::save_float_net(net, float_path, error)) {
    std::cerr << "tune-net: " << error << '\n';
    return 1;
  }
  std::cout << float_path << ": " << from << " widened from 9 king buckets to " << engine::nnue::KING_BUCKETS << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "random" && argc == 4) {
    std::uint64_t seed = 0;
    const std::string wrong = tune::whole_argument<std::uint64_t>("SEED", argv[2], 0, UINT64_MAX, seed);
    if (!wrong.empty()) {
      std::cerr << "tune-net: " << wrong << '\n';
      return usage();
    }
    const std::vector<std::uint8_t> bytes = engine::nnue::net_bytes(*engine::nnue::random_net(seed));
    if (!write_whole(argv[3], bytes)) return 1;
    std::cout << argv[3] << ": " << bytes.size() << " bytes\n";
    return 0;
  }
  if (command == "check" && argc == 3) {
    std::string error;
    if (engine::nnue::load_net(argv[2], error) == nullptr) {
      std::cerr << "tune-net: " << error << '\n';
      return 1;
    }
    std::cout << argv[2] << ": " << engine::nnue::ARCHITECTURE << '\n';
    return 0;
  }
  if (command == "features" && argc == 4) return features(argv[2], argv[3]);
  if (command == "dequantize" && argc == 4) return dequantize(argv[2], argv[3]);
  if (command == "widen" && argc == 4) return widen(argv[2], argv[3]);
  return usage();
}
