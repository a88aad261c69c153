/*
 * Turns the words of a bench command into settings and runs the bench with them. parse_bench
 * starts from the defaults, reads an optional leading depth, then pairs of keyword and value; an
 * empty string returned means the arguments were accepted.
 */
#include "usi/bench_command.h"

#include <cstdint>
#include <vector>

#include "usi/go.h"
#include "usi/text.h"

namespace usi {

std::string parse_bench(std::string_view text, engine::BenchSettings& settings) {
  const std::string usage = "bench [depth 1-" + std::to_string(BENCH_MAX_DEPTH) + "] [threads 1-" +
                            std::to_string(engine::MAX_THREADS) + "] [movetime ms] [evalfile path]";
  const std::vector<std::string_view> args = split(text);
  settings = engine::BenchSettings{};
  settings.depth = BENCH_DEFAULT_DEPTH;
  std::size_t i = 0;
  std::int64_t value = 0;
  auto whole = [&](std::string_view word, std::int64_t max) {
    return parse_number(word, max, value) == Number::ok && value >= 1 && word[0] != '+';
  };
  // The depth has no keyword, so a first word that is not one must be the depth: "8 threads 2"
  // sets depth 8 and leaves one pair.
  if (i < args.size() && args[i] != "threads" && args[i] != "movetime" && args[i] != "evalfile") {
    if (!whole(args[i], BENCH_MAX_DEPTH)) return usage;
    settings.depth = static_cast<int>(value);
    ++i;
  }
  for (; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return usage;
    // A value out of range fails this test and ends at the usage return, just as an unknown word
    // does.
    if (args[i] == "threads" && whole(args[i + 1], engine::MAX_THREADS)) {
      settings.threads = static_cast<int>(value);
    } else if (args[i] == "movetime" && whole(args[i + 1], MAX_TIME_MS)) {
      settings.movetime_ms = value;
    } else if (args[i] == "evalfile") {
      settings.eval_file = std::string(args[i + 1]);
    } else {
      return usage;
    }
  }
  return {};
}

void bench(std::ostream& out, const engine::BenchSettings& settings) {
  engine::Control control;
  engine::run_bench(settings, out, control);
}

}  // namespace usi
