// go arguments into engine limits: every word, and the safe value for each bad one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "usi/go.h"

namespace {

// Stands for a limit that was not given. It is -1 and not 0 because 0 is a real clock value:
// "btime 0" must read as 0 ms, while a missing btime must stay apart from it.
constexpr std::int64_t NONE = -1;

// What parse_go should make of one argument string. The members start at what a bare "go" gives,
// so a case names only what its words change, and a word that spills into another limit shows up
// as a mismatch there.
struct GoCase {
  const char* args;        // after "go"
  const char* error = "";  // part of the first error; "" when there is none
  std::int64_t btime = NONE, wtime = NONE, binc = 0, winc = 0, byoyomi = 0, movetime = NONE;
  int depth = 0;
  std::int64_t nodes = 0;
  bool infinite = false, ponder = false, mate = false;
  // Stays NONE for both "mate" and "mate infinite", which have no time limit; an unreadable or
  // negative time gives 0 instead. The number therefore has meaning only together with the mate
  // flag.
  std::int64_t mate_ms = NONE;
};

// GoogleTest finds this through the argument's namespace, so it must stay in the same one as
// GoCase. A failure then shows the command instead of the struct's raw bytes.
void PrintTo(const GoCase& c, std::ostream* out) { *out << "go " << c.args; }

// Builds a case with clocks. The numbers come in the fixed order btime, wtime, byoyomi, whatever
// order the words have in args: "wtime 300000 btime 250000" is passed as 250000, 300000.
GoCase times(const char* args, std::int64_t btime, std::int64_t wtime, std::int64_t byoyomi,
             const char* error = "") {
  GoCase c{args, error};
  c.btime = btime;
  c.wtime = wtime;
  c.byoyomi = byoyomi;
  return c;
}

// Changes a copy of the case, after times() has filled the clocks. The parameter is a plain
// function pointer, so only lambdas without captures can be passed.
GoCase with(GoCase c, void (*change)(GoCase&)) {
  change(c);
  return c;
}

class ParseGoTest : public testing::TestWithParam<GoCase> {};

TEST_P(ParseGoTest, FillsTheLimits) {
  const GoCase& c = GetParam();
  std::vector<std::string> errors;
  const usi::GoRequest r = usi::parse_go(c.args, errors);
  // The std::string compares the text; == on the two pointers would not.
  if (std::string(c.error).empty()) {
    // The message is evaluated only on failure, when the list has a front element to show.
    EXPECT_TRUE(errors.empty()) << errors.front();
  } else {
    // Fatal, because the next line reads the first element.
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find(c.error), std::string::npos) << errors.front();
  }
  // Index 0 holds the btime side and index 1 the wtime side, here and in the increments.
  EXPECT_EQ(r.limits.time_left_ms[0], c.btime);
  EXPECT_EQ(r.limits.time_left_ms[1], c.wtime);
  EXPECT_EQ(r.limits.increment_ms[0], c.binc);
  EXPECT_EQ(r.limits.increment_ms[1], c.winc);
  EXPECT_EQ(r.limits.byoyomi_ms, c.byoyomi);
  EXPECT_EQ(r.limits.movetime_ms, c.movetime);
  EXPECT_EQ(r.limits.depth, c.depth);
  EXPECT_EQ(r.limits.nodes, c.nodes);
  EXPECT_EQ(r.limits.infinite, c.infinite);
  EXPECT_EQ(r.ponder, c.ponder);
  EXPECT_EQ(r.mate, c.mate);
  EXPECT_EQ(r.mate_ms, c.mate_ms);
}

// Well-formed input, expected to give no error. The last case shows that a repeated word overrides
// the earlier one and leaves the others alone: "depth 3 nodes 500 depth 4" ends with depth 4 and
// nodes 500.
INSTANTIATE_TEST_SUITE_P(
    Words, ParseGoTest,
    testing::Values(
        GoCase{""}, times("btime 0 wtime 0 byoyomi 1000", 0, 0, 1000),
        times("wtime 300000 btime 250000 byoyomi 10000", 250000, 300000, 10000),
        with(times("btime 60000 wtime 50000 binc 2000 winc 3000", 60000, 50000, 0),
             [](GoCase& c) { c.binc = 2000, c.winc = 3000; }),
        with(GoCase{"movetime 500"}, [](GoCase& c) { c.movetime = 500; }),
        with(GoCase{"depth 7"}, [](GoCase& c) { c.depth = 7; }),
        with(GoCase{"nodes 20000"}, [](GoCase& c) { c.nodes = 20000; }),
        with(GoCase{"infinite"}, [](GoCase& c) { c.infinite = true; }),
        with(times("ponder btime 0 wtime 0 byoyomi 2000", 0, 0, 2000), [](GoCase& c) { c.ponder = true; }),
        with(GoCase{"mate 3000"}, [](GoCase& c) { c.mate = true, c.mate_ms = 3000; }),
        with(GoCase{"mate infinite"}, [](GoCase& c) { c.mate = true; }),
        with(GoCase{"mate"}, [](GoCase& c) { c.mate = true; }),
        with(GoCase{"depth 3 nodes 500 depth 4"}, [](GoCase& c) { c.depth = 4, c.nodes = 500; })));

// Each bad value still yields a limit that ends the search, except an oversized mate time. A word
// that lacks its value does not swallow the next keyword: "btime wtime 5" gives btime 0 and wtime
// 5. Oversized times are capped, so 1000000000001 becomes 1000000000000, and an oversized depth
// becomes 1000. A lone bad byoyomi sets both clocks to 0 instead of leaving them at NONE.
INSTANTIATE_TEST_SUITE_P(
    BadValues, ParseGoTest,
    testing::Values(times("btime -5 wtime 1000", 0, 1000, 0, "btime -5 is negative; taken as 0"),
                    times("btime 99999999999999999999", usi::MAX_TIME_MS, NONE, 0, "too large"),
                    times("wtime 1000000000001", NONE, usi::MAX_TIME_MS, 0,
                          "wtime 1000000000001 is too large; taken as 1000000000000"),
                    times("btime 1000 wtime x byoyomi 100", 1000, 0, 100, "wtime x is not a time"),
                    times("btime wtime 5", 0, 5, 0, "btime needs a value; taken as 0"),
                    // A bad value on its own still leaves a clock that runs out.
                    times("byoyomi", 0, 0, 0, "byoyomi needs a value"),
                    times("byoyomi 1.5", 0, 0, 0, "not a time"), times("byoyomi -", 0, 0, 0, "not a time"),
                    times("btime 5000 byoyomi x", 5000, 0, 0, "not a time"),
                    times("btime 5000 wtime 6000 byoyomi -1", 5000, 6000, 0, "negative"),
                    times("binc -1", 0, 0, 0, "negative"), times("byoyomi -1000", 0, 0, 0, "negative"),
                    with(GoCase{"movetime 0"}, [](GoCase& c) { c.movetime = 1; }),
                    with(times("movetime -20", 0, 0, 0, "negative"), [](GoCase& c) { c.movetime = 1; }),
                    with(GoCase{"depth 0", "not a positive number; taken as 1"},
                         [](GoCase& c) { c.depth = 1; }),
                    with(GoCase{"depth -3", "taken as 1"}, [](GoCase& c) { c.depth = 1; }),
                    with(GoCase{"depth", "needs a value; taken as 1"}, [](GoCase& c) { c.depth = 1; }),
                    with(GoCase{"depth 99999999999", "too large"}, [](GoCase& c) { c.depth = 1000; }),
                    with(GoCase{"nodes abc", "taken as 1"}, [](GoCase& c) { c.nodes = 1; }),
                    with(GoCase{"mate -1", "negative"}, [](GoCase& c) { c.mate = true, c.mate_ms = 0; }),
                    with(GoCase{"mate soon", "not a time"}, [](GoCase& c) { c.mate = true, c.mate_ms = 0; }),
                    // A mate search's time too large to be meant is no limit at all.
                    with(GoCase{"mate 1000000000001", "mate 1000000000001 is too large; searching until stop"},
                         [](GoCase& c) { c.mate = true; }),
                    with(GoCase{"fast depth 2", "unknown word 'fast'"}, [](GoCase& c) { c.depth = 2; }),
                    with(GoCase{"searchmoves 7g7f 2g2f depth 2", "searchmoves is not supported"},
                         [](GoCase& c) { c.depth = 2; })));

}  // namespace
