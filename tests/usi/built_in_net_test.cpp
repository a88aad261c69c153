// The USI engine with a net built in (a test library carries a test net, or
// a broken file): EvalFile's default names it, bench and go search with it,
// "<empty>" and "classical" select the classical evaluation, and a broken
// net is reported at the first isready, the classical evaluation kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/nnue/default_net.h"
#include "support/usi_harness.h"
#include "usi/usi.h"

#ifndef BUILT_IN_NET_BROKEN
#define BUILT_IN_NET_BROKEN 0
#endif

namespace {

// The nodes of the deepest info line of a short search of the start position.
std::string nodes_to_depth(usi_test::Harness& h) {
  const std::vector<std::string> infos =
      lines_starting(h.send_and_wait("usinewgame\nposition startpos\ngo depth 4\n"), "info depth 4 ");
  if (infos.empty()) return std::string();
  const std::size_t at = infos.back().find(" nodes ") + 7;
  return infos.back().substr(at, infos.back().find(' ', at) - at);
}

TEST(BuiltInNet, EvalFilesDefaultNamesIt) {
  ASSERT_FALSE(engine::default_net_bytes().empty());
  usi_test::Harness h;
  EXPECT_EQ(lines_starting(h.send("usi\n"), "option name EvalFile"),
            std::vector<std::string>{"option name EvalFile type filename default <default>"});
}

#if !BUILT_IN_NET_BROKEN
TEST(BuiltInNet, TheDefaultSearchesWithItAndTheNamesSelectTheirs) {
  usi_test::Harness h;
  EXPECT_EQ(h.send("isready\n"), "readyok\n");
  const std::string by_default = nodes_to_depth(h);
  EXPECT_EQ(h.send("setoption name EvalFile value classical\n"), "");
  const std::string classical = nodes_to_depth(h);
  EXPECT_NE(by_default, classical);
  EXPECT_EQ(h.send("setoption name EvalFile value <empty>\n"), "");
  EXPECT_EQ(nodes_to_depth(h), classical);
  EXPECT_EQ(h.send("setoption name EvalFile value " TEST_NET "\n"), "");
  EXPECT_EQ(nodes_to_depth(h), by_default);
  EXPECT_EQ(h.send("setoption name EvalFile value <default>\n"), "");
  EXPECT_EQ(nodes_to_depth(h), by_default);

  const auto bench_total = [&](const std::string& args) {
    return lines_starting(h.send_and_wait("bench 2" + args + "\n"), "Nodes searched");
  };
  const std::vector<std::string> bench = bench_total("");
  ASSERT_EQ(bench.size(), 1u);
  EXPECT_EQ(bench_total(" evalfile " TEST_NET), bench);
  EXPECT_NE(bench_total(" evalfile classical"), bench);
}

#else
TEST(BuiltInNet, ABrokenOneIsSaidAtTheFirstIsreadyAndTheClassicalEvaluationStays) {
  usi_test::Harness h;
  const std::string said = h.send("isready\n");
  const std::string start = "info string EvalFile: the built-in net " + std::string(engine::default_net_name()) + " is broken: ";
  EXPECT_EQ(said.rfind(start, 0), 0u) << said;
  EXPECT_NE(said.find("; evaluating as before (classical)\nreadyok\n"), std::string::npos) << said;
  EXPECT_EQ(h.session.settings.engine.eval_file, "");
  EXPECT_EQ(h.send("isready\n"), "readyok\n");
  const std::string classical = nodes_to_depth(h);
  EXPECT_EQ(h.send("setoption name EvalFile value classical\n"), "");
  EXPECT_EQ(nodes_to_depth(h), classical);
  EXPECT_NE(h.send_and_wait("bench 2\n").find("bench: the built-in net"), std::string::npos);
}
#endif

}  // namespace
