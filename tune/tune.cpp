// The tuner:
//   tune extract [--skip-plies N] [--quiet-margin CP] GAMES.jsonl...   positions to stdout
//   tune fit POSITIONS [--seconds S] [--threads N] [--step N] [--l2 X] [--holdout PERCENT]
//            [--only FIRST-LAST]... [--result-share X] [--k K] [--write HEADER]
//   tune fit-king-tables POSITIONS [--epochs N] [--rate SHARE] [--l2 X] [--min-count N] [--holdout PERCENT]
//            [--held-out POSITIONS] [--result-share X] [--k K] [--write HEADER]
//   tune loss POSITIONS [WEIGHTS-HEADER...]   the built-in weights' loss, then each header's
// fit starts from the weights built into this program, fits K to the results
// (or takes --k, for scores from another engine: see scripts/label-positions),
// then runs coordinate descent; --write puts the result into HEADER (eval_weights.h),
// but only when HEADER still holds the weights this program was built with.
// Both fits aim at a mix of the game's result (--result-share, default none)
// and the win chance of the game's search score.
// fit-king-tables fits the king-relative tables (eval_king_tables.h) by
// gradient descent on the logistic loss, the rest of the evaluation fixed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "tune/tuning.h"

namespace {

int usage() {
  std::cerr
      << "usage: tune extract [--skip-plies N] [--quiet-margin CP] GAMES.jsonl...\n"
         "       tune fit POSITIONS [--seconds S] [--threads N] [--step N] [--l2 X] [--holdout PERCENT] "
         "[--only FIRST-LAST]... [--result-share X] [--k K] [--write HEADER]\n"
         "       tune fit-king-tables POSITIONS [--epochs N] [--rate SHARE] [--l2 X] [--min-count N] "
         "[--holdout PERCENT] [--held-out POSITIONS] [--result-share X] [--k K] [--write HEADER]\n"
         "       tune loss POSITIONS [WEIGHTS-HEADER...]\n";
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

// Rewrites the initializer `name` in the header with the fitted values, only
// when they lowered the held-out loss. The exit status of the command.
int write_if_gained(const std::string& header, const std::string& header_text, bool gained,
                    const std::vector<int>& values, std::string_view name) {
  if (!gained) {
    std::cerr << "tune: no gain on the held-out positions; " << header << " left as it is\n";
    return 0;
  }
  const auto written = tune::write_weights(header_text, values, name);
  std::ofstream out(header, std::ios::binary | std::ios::trunc);
  if (!written || !(out << *written)) {
    std::cerr << "tune: cannot write " << header << '\n';
    return 1;
  }
  std::cerr << "tune: wrote " << header << '\n';
  return 0;
}

int fit(int argc, char** argv) {
  if (argc < 3) return usage();
  tune::DescentOptions options;
  options.first_step = 4;
  options.l2 = 1e-7;
  options.log = [](const std::string& line) { std::cerr << "tune: " << line << std::endl; };
  double holdout_percent = 10;
  // The search's score alone, as for the king tables: results of a few
  // thousand games are mostly noise at the scale of one weight.
  double result_share = 0.0;
  // The scale of the evaluation's win chance; 0: fitted to the results. Given
  // when the scores come from another engine, whose positions' results would
  // skew it.
  double fixed_k = 0.0;
  // Ranges of flat indexes to tune (--only, repeatable); none given: all.
  std::vector<std::pair<int, int>> only;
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
      only.emplace_back(first, last);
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
    } else if (arg == "--result-share") {
      result_share = std::min(1.0, value);
    } else if (arg == "--k" && value > 0) {
      fixed_k = value;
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
  std::vector<tune::Sample> validation(samples.end() - static_cast<std::ptrdiff_t>(held), samples.end());
  samples.resize(samples.size() - held);

  // K comes from the results (or --k); the targets then take the scores' win chance at it.
  options.k = fixed_k > 0 ? fixed_k : tune::fit_k(samples, start, options.threads);
  const std::vector<tune::Sample> validation_results = validation;
  for (auto* set : {&samples, &validation})
    for (tune::Sample& s : *set) s.result = static_cast<float>(tune::target(s, result_share, options.k));
  options.frozen = tune::structural_weights();
  if (!only.empty())
    for (int i = 0; i < tune::WEIGHT_COUNT; ++i)
      if (std::none_of(only.begin(), only.end(), [i](const auto& r) { return i >= r.first && i <= r.second; }))
        options.frozen[i] = true;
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
            << " -> " << valid_after << "; against the results, held out "
            << tune::loss(validation_results, start, options.k, options.threads) << " -> "
            << tune::loss(validation_results, tuned, options.k, options.threads) << std::endl;
  int changed = 0;
  for (int i = 0; i < tune::WEIGHT_COUNT; ++i) changed += tuned[i] != start[i];
  std::cerr << "tune: " << changed << " of " << tune::WEIGHT_COUNT << " weights changed\n";

  if (!header_text) return 0;
  return write_if_gained(header, *header_text, valid_after < valid_before,
                         std::vector<int>(tuned.begin(), tuned.end()), "default_weights");
}

std::optional<std::vector<tune::Sample>> read_samples(const char* path) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "tune: cannot read " << path << '\n';
    return std::nullopt;
  }
  std::vector<tune::Sample> samples;
  std::string line;
  while (std::getline(in, line))
    if (auto s = tune::parse_sample(line)) samples.push_back(*s);
  return samples;
}

int fit_king_tables(int argc, char** argv) {
  if (argc < 3) return usage();
  tune::GradientOptions options;
  options.l2 = 1e-9;
  options.min_count = 50;
  options.log = [](const std::string& line) { std::cerr << "tune: " << line << std::endl; };
  double holdout_percent = 10;
  std::string header, held_out_file;
  // The search's score alone: results of a few thousand games mostly teach
  // the tables which openings our engine happened to win.
  double result_share = 0.0;
  double fixed_k = 0.0;  // as in fit
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    double value = 0;
    if (arg == "--write" && i + 1 < argc) {
      header = argv[++i];
    } else if (arg == "--held-out" && i + 1 < argc) {
      held_out_file = argv[++i];
    } else if (!number_arg(argc, argv, i, value)) {
      return usage();
    } else if (arg == "--epochs") {
      options.max_epochs = static_cast<int>(value);
    } else if (arg == "--rate") {
      options.rate = value;
    } else if (arg == "--l2") {
      options.l2 = value;
    } else if (arg == "--result-share") {
      result_share = std::min(1.0, value);
    } else if (arg == "--min-count") {
      options.min_count = static_cast<int>(value);
    } else if (arg == "--holdout") {
      holdout_percent = std::min(90.0, value);
    } else if (arg == "--k" && value > 0) {
      fixed_k = value;
    } else {
      return usage();
    }
  }
  const std::vector<double> start = tune::king_tables_vector(engine::default_king_tables);
  std::optional<std::string> header_text;
  if (!header.empty()) {
    header_text = read_file(header);
    const auto in_file = header_text ? tune::read_weights(*header_text, "default_king_tables") : std::nullopt;
    if (!in_file || in_file->size() != start.size() || !std::equal(in_file->begin(), in_file->end(), start.begin())) {
      std::cerr << "tune: " << header << " does not hold the tables this program was built with; rebuild it\n";
      return 1;
    }
  }
  auto samples = read_samples(argv[2]);
  if (!samples) return 1;
  if (samples->size() < 100) {
    std::cerr << "tune: only " << samples->size() << " positions, too few to tune\n";
    return 1;
  }
  // The tail is held out, as in fit: other games than the training ones;
  // or the positions of another file.
  std::vector<tune::Sample> held_samples;
  if (held_out_file.empty()) {
    const auto held = static_cast<std::size_t>(static_cast<double>(samples->size()) * holdout_percent / 100);
    held_samples.assign(samples->end() - static_cast<std::ptrdiff_t>(held), samples->end());
    samples->resize(samples->size() - held);
  } else {
    auto other = read_samples(held_out_file.c_str());
    if (!other) return 1;
    held_samples = std::move(*other);
  }
  options.k = fixed_k > 0 ? fixed_k : tune::fit_k(*samples, tune::to_flat(engine::default_weights), 4);
  const tune::LinearSet training = tune::linear_set(*samples, result_share, options.k);
  const tune::LinearSet held_out = tune::linear_set(held_samples, result_share, options.k);
  // Against the results alone, whatever the target.
  const tune::LinearSet held_out_results = tune::linear_set(held_samples);
  options.held_out = &held_out;
  auto report = [&](const char* when, const std::vector<double>& w) {
    std::cerr << "tune: " << when << ": logistic loss " << tune::linear_log_loss(training, w, options.k)
              << " (held out " << tune::linear_log_loss(held_out, w, options.k) << "); against the results, held out: logistic "
              << tune::linear_log_loss(held_out_results, w, options.k) << ", squared "
              << tune::linear_squared_loss(held_out_results, w, options.k) << std::endl;
  };
  std::cerr << "tune: " << training.size() << " training and " << held_out.size() << " held-out positions, K "
            << options.k << std::endl;
  report("before", start);
  const std::vector<double> fitted = tune::fit_linear(training, start, options);
  const std::vector<double> rounded = tune::king_tables_vector(tune::king_tables_from(fitted));
  report("after", rounded);
  if (!header_text) return 0;
  const bool gained =
      tune::linear_log_loss(held_out, rounded, options.k) < tune::linear_log_loss(held_out, start, options.k);
  return write_if_gained(header, *header_text, gained, std::vector<int>(rounded.begin(), rounded.end()),
                         "default_king_tables");
}

// The squared loss of the built-in weights and of other weights headers, each
// at its own best K and at the built-in weights' K.
int report_loss(int argc, char** argv) {
  if (argc < 3) return usage();
  const auto samples = read_samples(argv[2]);
  if (!samples) return 1;
  const tune::FlatWeights built_in = tune::to_flat(engine::default_weights);
  const double k = tune::fit_k(*samples, built_in, 4);
  std::cout << "built-in: " << samples->size() << " positions, K " << k << ", loss "
            << tune::loss(*samples, built_in, k, 4) << '\n';
  for (int i = 3; i < argc; ++i) {
    const auto text = read_file(argv[i]);
    const auto values = text ? tune::read_weights(*text) : std::nullopt;
    if (!values || values->size() != built_in.size()) {
      std::cerr << "tune: cannot read the weights of " << argv[i] << '\n';
      return 1;
    }
    tune::FlatWeights w;
    std::copy(values->begin(), values->end(), w.begin());
    const double own_k = tune::fit_k(*samples, w, 4);
    std::cout << argv[i] << ": loss " << tune::loss(*samples, w, k, 4) << " at K " << k << ", "
              << tune::loss(*samples, w, own_k, 4) << " at its K " << own_k << '\n';
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view command = argv[1];
  if (command == "extract") return extract(argc, argv);
  if (command == "fit") return fit(argc, argv);
  if (command == "fit-king-tables") return fit_king_tables(argc, argv);
  if (command == "loss") return report_loss(argc, argv);
  return usage();
}
