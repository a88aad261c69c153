// The tuner:
//   tune extract [--skip-plies N] [--quiet-margin CP] GAMES.jsonl...   positions to stdout
//   tune fit POSITIONS [--seconds S] [--threads N] [--step N] [--l2 X] [--holdout PERCENT]
//            [--only FIRST-LAST] [--write HEADER]
// fit starts from the weights built into this program, fits K, then runs
// coordinate descent; --write puts the result into HEADER (eval_weights.h),
// but only when HEADER still holds the weights this program was built with.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "tune/tuning.h"

namespace {

int usage() {
  std::cerr
      << "usage: tune extract [--skip-plies N] [--quiet-margin CP] GAMES.jsonl...\n"
         "       tune fit POSITIONS [--seconds S] [--threads N] [--step N] [--l2 X] [--holdout PERCENT] "
         "[--only FIRST-LAST] "
         "[--write HEADER]\n";
  return 2;
}

bool number_arg(int argc, char** argv, int& i, double& out) {
  if (i + 1 >= argc) return false;
  char* end = nullptr;
  out = std::strtod(argv[i + 1], &end);
  if (end == argv[i + 1] || *end != 0 || out < 0) return false;
  ++i;
  return true;
}

int extract(int argc, char** argv) {
  tune::ExtractOptions options;
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    double value = 0;
    if (arg == "--skip-plies" || arg == "--quiet-margin") {
      if (!number_arg(argc, argv, i, value)) return usage();
      (arg == "--skip-plies" ? options.skip_plies : options.quiet_margin) = static_cast<int>(value);
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) return usage();
  long games = 0, skipped = 0, positions = 0;
  for (const std::string& file : files) {
    std::ifstream in(file);
    if (!in) {
      std::cerr << "tune: cannot read " << file << '\n';
      return 1;
    }
    std::string line;
    while (std::getline(in, line)) {
      const auto game = tune::parse_json_line(line);
      if (!game) continue;  // the match tool's summary line, or a torn line
      const auto samples = tune::extract_positions(*game, options);
      if (samples.empty()) ++skipped;
      ++games;
      for (const tune::Sample& s : samples) std::cout << tune::format_sample(s) << '\n';
      positions += static_cast<long>(samples.size());
    }
  }
  std::cerr << "tune: " << games << " games (" << skipped << " gave nothing), " << positions
            << " positions\n";
  return 0;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int fit(int argc, char** argv) {
  if (argc < 3) return usage();
  tune::DescentOptions options;
  options.first_step = 4;
  options.l2 = 1e-7;
  options.log = [](const std::string& line) { std::cerr << "tune: " << line << std::endl; };
  double holdout_percent = 10;
  int only_first = 0, only_last = tune::WEIGHT_COUNT - 1;
  std::string header;
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    double value = 0;
    if (arg == "--write" && i + 1 < argc) {
      header = argv[++i];
    } else if (arg == "--only" && i + 1 < argc) {
      // FIRST-LAST: tune only these flat indexes (0-23: piece and hand values)
      int first = -1, last = -1;
      if (std::sscanf(argv[++i], "%d-%d", &first, &last) != 2 || first < 0 || last < first) return usage();
      only_first = first;
      only_last = last;
    } else if (!number_arg(argc, argv, i, value)) {
      return usage();
    } else if (arg == "--seconds") {
      options.seconds = value;
    } else if (arg == "--threads") {
      options.threads = std::max(1, static_cast<int>(value));
    } else if (arg == "--step") {
      options.first_step = std::max(1, static_cast<int>(value));
    } else if (arg == "--l2") {
      options.l2 = value;
    } else if (arg == "--holdout") {
      holdout_percent = std::min(90.0, value);
    } else {
      return usage();
    }
  }
  const tune::FlatWeights start = tune::to_flat(engine::default_weights);
  std::optional<std::string> header_text;
  if (!header.empty()) {
    header_text = read_file(header);
    const auto in_file = header_text ? tune::read_weights(*header_text) : std::nullopt;
    if (!in_file || in_file->size() != start.size() ||
        !std::equal(in_file->begin(), in_file->end(), start.begin())) {
      std::cerr << "tune: " << header
                << " does not hold the weights this program was built with; rebuild it\n";
      return 1;
    }
  }

  engine::init();
  std::ifstream in(argv[2]);
  if (!in) {
    std::cerr << "tune: cannot read " << argv[2] << '\n';
    return 1;
  }
  std::vector<tune::Sample> samples;
  std::string line;
  while (std::getline(in, line))
    if (auto s = tune::parse_sample(line)) samples.push_back(*s);
  if (samples.size() < 100) {
    std::cerr << "tune: only " << samples.size() << " positions, too few to tune\n";
    return 1;
  }
  // The held-out positions are the file's tail, so that they come from other
  // games than the training ones (positions of one game share their label).
  const auto held = static_cast<std::size_t>(static_cast<double>(samples.size()) * holdout_percent / 100);
  const std::vector<tune::Sample> validation(samples.end() - static_cast<std::ptrdiff_t>(held),
                                             samples.end());
  samples.resize(samples.size() - held);

  options.k = tune::fit_k(samples, start, options.threads);
  options.frozen = tune::structural_weights();
  for (int i = 0; i < tune::WEIGHT_COUNT; ++i)
    if (i < only_first || i > only_last) options.frozen[i] = true;
  const double train_before = tune::loss(samples, start, options.k, options.threads);
  const double valid_before = tune::loss(validation, start, options.k, options.threads);
  std::cerr << "tune: " << samples.size() << " training and " << validation.size()
            << " held-out positions, K " << options.k << ", loss " << train_before << " (held out "
            << valid_before << ")" << std::endl;
  options.validate = [&](const tune::FlatWeights& w) {
    return tune::loss(validation, w, options.k, options.threads);
  };
  double train_after = 0;
  const tune::FlatWeights tuned = tune::descend(samples, start, options, train_after);
  const double valid_after = tune::loss(validation, tuned, options.k, options.threads);
  std::cerr << "tune: loss " << train_before << " -> " << train_after << ", held out " << valid_before
            << " -> " << valid_after << std::endl;
  int changed = 0;
  for (int i = 0; i < tune::WEIGHT_COUNT; ++i) changed += tuned[i] != start[i];
  std::cerr << "tune: " << changed << " of " << tune::WEIGHT_COUNT << " weights changed\n";

  if (header_text) {
    if (valid_after >= valid_before) {
      std::cerr << "tune: no gain on the held-out positions; " << header << " left as it is\n";
      return 0;
    }
    const auto written = tune::write_weights(*header_text, std::vector<int>(tuned.begin(), tuned.end()));
    std::ofstream out(header, std::ios::binary | std::ios::trunc);
    if (!written || !(out << *written)) {
      std::cerr << "tune: cannot write " << header << '\n';
      return 1;
    }
    std::cerr << "tune: wrote " << header << '\n';
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view command = argv[1];
  if (command == "extract") return extract(argc, argv);
  if (command == "fit") return fit(argc, argv);
  return usage();
}
