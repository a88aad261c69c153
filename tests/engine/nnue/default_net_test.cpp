// The net built into the engine library: its bytes are the file's, default
// options evaluate with it, "classical" and an empty name do not, a path
// still loads, and a broken one leaves the classical evaluation with its
// reason. One source for each library the build makes: the engine's own
// (EXPECTED_NET names its net, or is empty when none is built in) and the
// test libraries with a test net and a broken file built in.
#include "engine/nnue/default_net.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine.h"
#include "sikou/sikou_core.h"
#include "support/known_positions.h"
#include "support/sfen_position.h"

#ifndef BUILT_IN_NET_BROKEN
#define BUILT_IN_NET_BROKEN 0
#endif

namespace engine {
namespace {

std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr) << path;
  if (f == nullptr) return bytes;
  std::uint8_t buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

const std::string expected_net = EXPECTED_NET;
constexpr bool broken = BUILT_IN_NET_BROKEN != 0;
const bool built_in = !expected_net.empty();

// What a short search of a middle game says: nodes, score and move tell one
// evaluation from another.
using Outcome = std::tuple<std::int64_t, int, int, int>;
Outcome outcome(Engine& engine) {
  engine.new_game();
  Limits limits;
  limits.depth = 4;
  Control control;
  const Result r = engine.search(game_from(middle_game_sfen), limits, control, nullptr);
  return {r.nodes, r.score_cp, r.best.from, r.best.to};
}

Outcome outcome_with(const std::string& eval_file) {
  Engine engine;
  Options options;
  options.eval_file = eval_file;
  EXPECT_TRUE(engine.set_options(options)) << eval_file << ": " << engine.eval_file_error();
  return outcome(engine);
}

TEST(DefaultNet, TheBuiltInBytesAreTheFilesOrNone) {
  const std::span<const std::uint8_t> bytes = default_net_bytes();
  if (!built_in) {
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(default_net_name(), "");
    return;
  }
  const std::vector<std::uint8_t> file = file_bytes(expected_net);
  ASSERT_EQ(bytes.size(), file.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.begin()));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes.data()) % 64, 0u);
  EXPECT_EQ(default_net_name(), expected_net.substr(expected_net.find_last_of('/') + 1));
}

TEST(DefaultNet, DefaultOptionsNameTheBuiltInNetWhenThereIsOne) {
  EXPECT_EQ(Options{}.eval_file, built_in ? BUILT_IN_NET : "");
  EXPECT_EQ(default_eval_file(), Options{}.eval_file);
}

// Default options, "classical", an empty name and a path, each against the
// others; with no net built in, the default is the classical evaluation.
#if !BUILT_IN_NET_BROKEN
TEST(DefaultNet, TheDefaultEvaluatesWithTheBuiltInNetAndTheNamesSelectTheirs) {
  Engine engine;
  EXPECT_EQ(engine.eval_file_error(), "");
  EXPECT_EQ(engine.options().eval_file, default_eval_file());
  const Outcome by_default = outcome(engine);
  const Outcome classical = outcome_with(CLASSICAL);
  EXPECT_EQ(outcome_with(""), classical);
  EXPECT_EQ(outcome_with(BUILT_IN_NET), by_default);
  if (!built_in) {
    EXPECT_EQ(by_default, classical);
    return;
  }
  EXPECT_NE(by_default, classical);
  EXPECT_EQ(outcome_with(expected_net), by_default);

  // One engine switching back and forth.
  Options options;
  options.eval_file = CLASSICAL;
  ASSERT_TRUE(engine.set_options(options));
  EXPECT_EQ(outcome(engine), classical);
  options.eval_file = BUILT_IN_NET;
  ASSERT_TRUE(engine.set_options(options));
  EXPECT_EQ(outcome(engine), by_default);
}

#else
TEST(DefaultNet, ABrokenBuiltInNetLeavesTheClassicalEvaluationWithItsReason) {
  Engine engine;
  const std::string reason = "the built-in net " + std::string(default_net_name()) + " is broken: ";
  EXPECT_EQ(engine.eval_file_error().rfind(reason, 0), 0u) << engine.eval_file_error();
  EXPECT_EQ(engine.options().eval_file, "");
  const Outcome classical = outcome_with(CLASSICAL);
  EXPECT_EQ(outcome(engine), classical);

  Options options;
  EXPECT_FALSE(engine.set_options(options));
  EXPECT_EQ(engine.eval_file_error().rfind(reason, 0), 0u) << engine.eval_file_error();
  EXPECT_EQ(engine.options().eval_file, "");
  EXPECT_EQ(outcome(engine), classical);
}
#endif

// The library's TAVIKORUN_EVALFILE: unset or empty is the default, a name
// or path is taken, a path refused is one line and the evaluation stays.
TEST(DefaultNet, TheLibrarysSettingChoosesOrSaysWhatItRefused) {
  Options options;
  options.entering_king = EnteringKingRule::none;
  const std::string missing = ::testing::TempDir() + "no-such.net";
  const std::string kept = broken || !built_in ? "; the classical evaluation plays" : "; the default evaluation plays";
  const std::string broken_line = broken ? "the built-in net " + std::string(default_net_name()) + " is broken: " : "";
  const struct {
    const char* setting;
    std::string eval_file;  // what the engine evaluates with then
    std::string line;       // the start of the line said, if any
  } cases[] = {
      {nullptr, broken ? "" : default_eval_file(), broken_line},
      {"", broken ? "" : default_eval_file(), broken_line},
      {"classical", CLASSICAL, ""},
      {"Classical", CLASSICAL, ""},  // a word in any case
      {missing.c_str(), broken ? "" : default_eval_file(), "TAVIKORUN_EVALFILE=" + missing + ": cannot open " + missing + kept},
  };
  for (const auto& c : cases) {
    Engine engine;
    const std::string line = sikou_configure(engine, options, c.setting);
    const std::string name = c.setting ? c.setting : "(unset)";
    EXPECT_EQ(engine.options().eval_file, c.eval_file) << name;
    EXPECT_EQ(engine.options().entering_king, EnteringKingRule::none) << name;
    if (c.line.empty()) {
      EXPECT_EQ(line, "") << name;
    } else {
      EXPECT_EQ(line.rfind(c.line, 0), 0u) << name << ": " << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << name;
    }
  }
  if (built_in && !broken) {
    Engine engine;
    EXPECT_EQ(sikou_configure(engine, options, expected_net.c_str()), "");
    EXPECT_EQ(engine.options().eval_file, expected_net);
  }
}

}  // namespace
}  // namespace engine
