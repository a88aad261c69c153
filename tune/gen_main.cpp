// tune-gen: self-play training positions, appended to a file until it holds
// the number asked for; stopped (Ctrl-C) at any moment, it keeps every
// finished game, and a later run goes on from there.
//   tune-gen [--positions N] [--nodes N | --depth N] [--threads N] [--seed S]
//            [--evalfile NET] [--out FILE] [--games GAMES]
// --games: instead of self-play, each game of the text file GAMES (lines of
// generate.h's parse_given_game: games played elsewhere) is searched again
// position by position, and the positions kept are appended; a line that is
// no game is said and skipped. --positions does not apply then.
// FILE defaults to positions.bin in the data folder (generate.h).
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/nnue/nnue.h"
#include "tune/arguments.h"
#include "tune/generate.h"

namespace {

// Raised by Ctrl-C or SIGTERM; every thread's search looks at it, so a stop
// comes at once, not after the move being searched.
engine::Control run_control;
extern "C" void on_signal(int) { run_control.stop.store(true); }

struct Run {
  std::int64_t target = 1'000'000;
  int threads = 1;
  std::uint64_t seed = std::random_device{}();
  std::string eval_file;
  std::string out;
  std::string games_file;
  tune::GenerationSettings settings;
};

constexpr std::int64_t MAX_POSITIONS = std::int64_t{1} << 40;
constexpr std::int64_t MAX_NODES = std::int64_t{1} << 40;

int usage() {
  std::cerr
      << "usage: tune-gen [--positions N] [--nodes N | --depth N] [--threads N] [--seed S] [--evalfile NET] "
         "[--out FILE] [--games GAMES]\n";
  return 2;
}

// Each step is reversible on 64 bits (an xor-shift, or a multiplication by an odd constant), so
// different inputs give different seeds, and the nearby inputs of neighbouring threads come out
// far apart.
std::uint64_t mixed(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// The negated comparison also catches NaN. Negative means unknown, which is how the caller asks
// for dashes; 3725 seconds gives 1:02:05.
std::string clock_text(double seconds) {
  if (!(seconds >= 0) || seconds > 1e7) return "--:--";
  const long s = static_cast<long>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  Run run;
  for (int i = 1; i < argc; i += 2) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) {
      std::cerr << "tune-gen: " << arg << " needs a value\n";
      return usage();
    }
    const char* value = argv[i + 1];
    std::string wrong;
    std::int64_t v = 0;
    if (arg == "--positions") {
      if ((wrong = tune::whole_argument<std::int64_t>(arg, value, 1, MAX_POSITIONS, v)).empty())
        run.target = v;
    } else if (arg == "--nodes") {  // 0 would be a search without end
      if ((wrong = tune::whole_argument<std::int64_t>(arg, value, 1, MAX_NODES, v)).empty())
        run.settings.nodes = v;
    } else if (arg == "--depth") {
      if ((wrong = tune::whole_argument<std::int64_t>(arg, value, 1, 64, v)).empty())
        run.settings.depth = static_cast<int>(v), run.settings.nodes = 0;
    } else if (arg == "--threads") {
      if ((wrong = tune::whole_argument<std::int64_t>(arg, value, 1, 256, v)).empty())
        run.threads = static_cast<int>(v);
    } else if (arg == "--seed") {
      wrong = tune::whole_argument<std::uint64_t>(arg, value, 0, UINT64_MAX, run.seed);
    } else if (arg == "--evalfile") {
      run.eval_file = value;
    } else if (arg == "--out") {
      run.out = value;
    } else if (arg == "--games") {
      run.games_file = value;
    } else {
      std::cerr << "tune-gen: unknown argument " << arg << '\n';
      return usage();
    }
    if (!wrong.empty()) {
      std::cerr << "tune-gen: " << wrong << '\n';
      return usage();
    }
  }
  if (run.out.empty()) {
    const std::string folder = tune::data_folder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      std::cerr << "tune-gen: cannot make " << folder << ": " << ec.message() << '\n';
      return 1;
    }
    run.out = folder + "/positions.bin";
  }
  std::string error;
  if (!run.eval_file.empty() && engine::nnue::load_net(run.eval_file, error) == nullptr) {
    std::cerr << "tune-gen: " << error << '\n';
    return 1;
  }
  std::vector<tune::GivenGame> given;
  if (!run.games_file.empty()) {
    std::ifstream in(run.games_file);
    if (!in) {
      std::cerr << "tune-gen: cannot read " << run.games_file << '\n';
      return 1;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      tune::GivenGame g;
      if (tune::parse_given_game(line, g, error))
        given.push_back(std::move(g));
      else
        std::cerr << "tune-gen: " << run.games_file << ":" << number << ": " << error << "; skipped\n";
    }
    // Every game is searched, however many positions that makes.
    run.target = MAX_POSITIONS;
  }
  std::int64_t existing = 0;
  std::FILE* file = tune::open_for_append(run.out, existing, error);
  if (file == nullptr) {
    std::cerr << "tune-gen: " << error << '\n';
    return 1;
  }
  std::cerr << "tune-gen: " << run.out << " holds " << existing << " positions; "
            << (run.games_file.empty() ? "to " + std::to_string(run.target)
                                       : std::to_string(given.size()) + " games searched again")
            << ", "
            << (run.settings.nodes > 0 ? std::to_string(run.settings.nodes) + " nodes"
                                       : "depth " + std::to_string(run.settings.depth))
            << " a move, " << run.threads << " threads, seed " << run.seed << '\n';

  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::atomic<std::int64_t> total{existing};
  std::atomic<std::int64_t> games{0};
  std::atomic<std::size_t> next_given{0};
  std::atomic<int> working{run.threads};
  std::atomic<bool> failed{false};
  std::mutex file_lock;
  std::vector<std::thread> workers;
  for (int t = 0; t < run.threads; ++t) {
    workers.emplace_back([&, t] {
      engine::Engine engine;
      engine::Options options;
      options.hash_mb = 16;
      options.eval_file = run.eval_file;
      options.root_mate_search = false;
      if (!engine.set_options(options)) {
        const std::lock_guard<std::mutex> lock(file_lock);
        std::cerr << "tune-gen: " << engine.eval_file_error() << '\n';
        failed = true;
        run_control.stop = true;
        return;
      }
      // Seeded by the run's seed, the thread and the file's length, so a resumed run plays new games.
      std::mt19937_64 rng(mixed(run.seed + 0x9e3779b97f4a7c15ull * static_cast<std::uint64_t>(t + 1) +
                                static_cast<std::uint64_t>(existing)));
      std::vector<tune::TrainingPosition> positions;
      while (!run_control.stop.load() && total.load() < run.target) {
        positions.clear();
        if (!run.games_file.empty()) {
          const std::size_t index = next_given++;
          if (index >= given.size()) break;
          if (!tune::score_given_game(engine, run.settings, given[index], run_control, positions)) break;
        } else if (!tune::play_game(engine, run.settings, rng, run_control, positions)) {
          break;
        }
        const std::lock_guard<std::mutex> lock(file_lock);
        std::int64_t written = 0;
        for (const tune::TrainingPosition& p : positions) {
          std::uint8_t record[tune::RECORD_BYTES];
          if (!tune::pack_position(p, record)) continue;
          if (std::fwrite(record, 1, sizeof record, file) != sizeof record) {
            std::cerr << "\ntune-gen: cannot write to " << run.out << '\n';
            failed = true;
            run_control.stop = true;
            return;
          }
          ++written;
        }
        std::fflush(file);
        total += written;
        ++games;
      }
      --working;
    });
  }

  const bool tty = isatty(STDERR_FILENO) != 0;
  const auto started = std::chrono::steady_clock::now();
  auto last_line = started;
  const auto progress = [&](bool final) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::int64_t made = total.load() - existing;
    const double rate = seconds > 0 ? made / seconds : 0;
    char line[200];
    if (!run.games_file.empty())
      std::snprintf(line, sizeof line, "positions %lld, %.0f/s, games %lld of %zu, time %s",
                    static_cast<long long>(total.load()), rate, static_cast<long long>(games.load()),
                    given.size(), clock_text(seconds).c_str());
    else
      std::snprintf(line, sizeof line, "positions %lld of %lld, %.0f/s, games %lld, time %s, left %s",
                    static_cast<long long>(total.load()), static_cast<long long>(run.target), rate,
                    static_cast<long long>(games.load()), clock_text(seconds).c_str(),
                    clock_text(rate > 0 ? (run.target - total.load()) / rate : -1).c_str());
    const std::lock_guard<std::mutex> lock(file_lock);
    std::cerr << (tty ? "\r" : "") << line << (tty && !final ? "" : "\n") << std::flush;
  };
  for (;;) {
    bool running = !run_control.stop.load() && total.load() < run.target && working.load() > 0;
    if (!running) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto now = std::chrono::steady_clock::now();
    if (now - last_line >= std::chrono::seconds(tty ? 1 : 30)) {
      progress(false);
      last_line = now;
    }
  }
  for (std::thread& w : workers) w.join();
  progress(true);
  std::fclose(file);
  // Given games are not resumed: a second run would search the finished ones again.
  if (run_control.stop.load() && !failed.load())
    std::cerr << (run.games_file.empty() ? "tune-gen: stopped; run again to go on\n" : "tune-gen: stopped\n");
  return failed.load() ? 1 : 0;
}
