// setoption: names as listed, values checked against each option's range.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/nnue/nnue.h"
#include "support/usi_harness.h"
#include "usi/usi.h"

namespace {

// One setoption line with the settings expected after it. The defaults equal those of a fresh
// usi::Settings, so a refused line needs only its error text. Members are filled by position: to
// expect 4 threads, a case must also spell out 64, false, 100 and -30000 before it.
struct OptionCase {
  const char* args;   // after "setoption"
  const char* error;  // part of the error; "" when accepted
  int hash_mb = 64;
  bool ponder = false;
  // Compared with network_delay_ms, which the NetworkDelay option sets.
  int margin_ms = 100;
  int resign_cp = -30000;
  int threads = 1;
  int multipv = 1;
  int skill = 20;
};

// Must stay in OptionCase's namespace for GoogleTest to find it; failures are then named by the
// option text.
void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.args; }

class SetOptionTest : public testing::TestWithParam<OptionCase> {};

TEST_P(SetOptionTest, ChangesOnlyWhatIsAskedAndValid) {
  const OptionCase& c = GetParam();
  // Fresh for each case, so nothing set by one can hide a mistake in another.
  usi::Settings settings;
  // An empty return means accepted; otherwise it is the message for the user.
  const std::string error = usi::apply_setoption(c.args, settings);
  if (std::string(c.error).empty()) {
    EXPECT_EQ(error, "");
  } else {
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // Checked after refusals too: a bad value must leave the default in place, and a good one must
  // not disturb the other options.
  EXPECT_EQ(settings.engine.hash_mb, c.hash_mb);
  EXPECT_EQ(settings.ponder, c.ponder);
  EXPECT_EQ(settings.engine.network_delay_ms, c.margin_ms);
  EXPECT_EQ(settings.engine.resign_score_cp, c.resign_cp);
  EXPECT_EQ(settings.engine.threads, c.threads);
  EXPECT_EQ(settings.engine.multipv, c.multipv);
  EXPECT_EQ(settings.engine.skill_level, c.skill);
}

// Ranges are tried at both sides of an edge: 4096 is taken and 4097 refused. A number too long for
// 64 bits is still reported as outside the range, not as unreadable. Names are case-sensitive and
// may hold spaces, so "USI Hash" is reported whole as one unknown name. Runs of blanks and tabs
// between words do not matter.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetOptionTest,
    testing::Values(
        OptionCase{"name USI_Hash value 256", "", 256}, OptionCase{"name USI_Hash value 1", "", 1},
        OptionCase{"name USI_Hash value 4096", "", 4096},
        OptionCase{"name USI_Hash value 4097", "outside 1..4096"},
        OptionCase{"name USI_Hash value 0", "outside"}, OptionCase{"name USI_Hash value -1", "outside"},
        OptionCase{"name USI_Hash value 99999999999999999999999", "outside"},
        OptionCase{"name USI_Hash value 12MB", "not a whole number"},
        OptionCase{"name USI_Hash value", "needs a value"}, OptionCase{"name USI_Hash", "needs a value"},
        OptionCase{"name USI_Ponder value true", "", 64, true}, OptionCase{"name USI_Ponder value false", ""},
        OptionCase{"name USI_Ponder value TRUE", "not true or false"},
        OptionCase{"name NetworkDelay value 0", "", 64, false, 0},
        OptionCase{"name NetworkDelay value 10000", "", 64, false, 10000},
        OptionCase{"name NetworkDelay value 10001", "outside 0..10000"},
        OptionCase{"name ResignScore value -1500", "", 64, false, 100, -1500},
        OptionCase{"name ResignScore value 0", "", 64, false, 100, 0},
        OptionCase{"name ResignScore value 1", "outside -30000..0"},
        OptionCase{"name ResignScore value -30001", "outside"}, OptionCase{"name Threads value 1", ""},
        OptionCase{"name Threads value 4", "", 64, false, 100, -30000, 4},
        OptionCase{"name Threads value 256", "", 64, false, 100, -30000, 256},
        OptionCase{"name Threads value 257", "outside 1..256"}, OptionCase{"name Threads value 0", "outside"},
        OptionCase{"name MultiPV value 3", "", 64, false, 100, -30000, 1, 3},
        OptionCase{"name MultiPV value 128", "", 64, false, 100, -30000, 1, 128},
        OptionCase{"name MultiPV value 0", "outside 1..128"}, OptionCase{"name multipv value 3", "unknown option"},
        OptionCase{"name SkillLevel value 0", "", 64, false, 100, -30000, 1, 1, 0},
        OptionCase{"name SkillLevel value 13", "", 64, false, 100, -30000, 1, 1, 13},
        OptionCase{"name SkillLevel value 20", ""}, OptionCase{"name SkillLevel value 21", "outside 0..20"},
        OptionCase{"name SkillLevel value -1", "outside 0..20"},
        OptionCase{"name SkillLevel value 5.5", "not a whole number"},
        OptionCase{"name SkillLevel", "needs a value"},
        OptionCase{"name Skill Level value 3", "unknown option"},
        OptionCase{"name usi_hash value 16", "unknown option 'usi_hash'"},
        OptionCase{"name USI Hash value 16", "unknown option 'USI Hash'"},
        OptionCase{"USI_Hash value 16", "expected 'name"}, OptionCase{"", "expected 'name"},
        OptionCase{"name value 3", "expected an option name"},
        OptionCase{"  name   USI_Hash\tvalue  32  ", "", 32}));

// Feeds each listed default back through setoption, so the list and the parser cannot drift apart
// in an option's name or in the form of its value.
TEST(OptionsTest, TheUsiAnswerListsWhatSetoptionAccepts) {
  for (const std::string& line : usi::option_lines()) {
    // "option name <id> type <type> default <x> ..."
    ASSERT_EQ(line.rfind("option name ", 0), 0u) << line;
    // "option name " is 12 characters long, so the id runs from index 12 to the next space. In
    // "option name EvalFile type filename ..." that space is at 20, which gives the 8 characters
    // of EvalFile.
    const std::string id = line.substr(12, line.find(' ', 12) - 12);
    const std::size_t at = line.find(" default ");
    // Fatal, since the arithmetic below would wrap around if the word were not found.
    ASSERT_NE(at, std::string::npos) << line;
    // " default " is 9 characters long. If the value ends the line, find returns npos and the
    // length stays huge, which substr cuts at the end of the text.
    const std::string value = line.substr(at + 9, line.find(' ', at + 9) - at - 9);
    usi::Settings settings;
    EXPECT_EQ(usi::apply_setoption("name " + id + " value " + value, settings), "") << line;
  }
}

TEST(OptionsTest, EnteringKingRuleTakesItsNamedRules) {
  const struct {
    const char* value;
    engine::EnteringKingRule rule;
  } rules[] = {{"NoEnteringKing", engine::EnteringKingRule::none},
               {"CSARule24", engine::EnteringKingRule::csa24},
               {"CSARule27", engine::EnteringKingRule::csa27}};
  for (const auto& r : rules) {
    usi::Settings settings;
    // Starts from a rule other than the one being set; otherwise a setoption that did nothing
    // would pass. That is csa24, or none when csa24 itself is tested.
    settings.engine.entering_king = engine::EnteringKingRule::csa24;
    if (r.rule == engine::EnteringKingRule::csa24) settings.engine.entering_king = engine::EnteringKingRule::none;
    EXPECT_EQ(usi::apply_setoption(std::string("name EnteringKingRule value ") + r.value, settings), "");
    EXPECT_EQ(settings.engine.entering_king, r.rule) << r.value;
  }
  // Left at its default, csa27, which each refused line below must preserve.
  usi::Settings settings;
  // A name in the wrong case, a rule that is not offered, and a missing value.
  for (const char* bad : {"name EnteringKingRule value csarule27", "name EnteringKingRule value TryRule",
                          "name EnteringKingRule"}) {
    EXPECT_NE(usi::apply_setoption(bad, settings).find("EnteringKingRule: "), std::string::npos) << bad;
    EXPECT_EQ(settings.engine.entering_king, engine::EnteringKingRule::csa27) << bad;
  }
}

// MultiPV changes between searches: each iteration then prints that many lines.
TEST(OptionsTest, MultiPvPrintsThatManyLinesAnIteration) {
  usi_test::Harness h;
  h.send("position startpos\n");
  // The count goes down and then up again, so a number kept from the previous search would show.
  // The position is sent once and serves all three searches.
  for (const int lines : {3, 1, 2}) {
    h.send("setoption name MultiPV value " + std::to_string(lines) + "\n");
    const std::string text = h.send_and_wait("go depth 4\n");
    std::vector<std::string> last;
    // The iteration's exact lines; a window's bound on the way is no line of it.
    for (const std::string& line : lines_starting(text, "info depth 4 "))
      if (line.find("bound ") == std::string::npos) last.push_back(line);
    // Fatal, because the loop below indexes the lines by k.
    ASSERT_EQ(last.size(), static_cast<std::size_t>(lines)) << text;
    for (int k = 0; k < lines; ++k) {
      // Lines count from 1, so k = 0 looks for " multipv 1 ". The closing space keeps 1 from
      // matching 12.
      const bool numbered = last[static_cast<std::size_t>(k)].find(" multipv " + std::to_string(k + 1) + " ") !=
                            std::string::npos;
      // With a single line the word multipv must be absent altogether, not printed as 1.
      EXPECT_EQ(numbered, lines > 1) << last[static_cast<std::size_t>(k)];
    }
  }
}

// A side that may declare answers go with bestmove win, under the rule only.
TEST(OptionsTest, GoDeclaresAWinWhereTheRuleAllows) {
  usi_test::Harness h;
  // The first player's king stands in the far camp with 12 other pieces. Two rooks and two bishops
  // count 5 each and four golds and four silvers 1 each: 20 + 8 = 28, exactly what this side needs
  // under the 27-point rule, the default here. The lower-case hand belongs to the opponent and
  // adds nothing.
  h.send("position sfen RBGSKSGBR/1GS3SG1/9/9/9/9/9/9/4k4 b 4n4l18p 1\n");
  EXPECT_EQ(lines_starting(h.send_and_wait("go btime 0 wtime 0 byoyomi 1000\n"), "bestmove"),
            std::vector<std::string>{"bestmove win"});
  // The position is still set, so only the rule differs between the two answers.
  h.send("setoption name EnteringKingRule value NoEnteringKing\n");
  const std::vector<std::string> answer = lines_starting(h.send_and_wait("go depth 1\n"), "bestmove");
  // Fatal, because the next line reads the first answer.
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_NE(answer[0], "bestmove win");
}

// SkillLevel reaches the search: at 0 it stops at depth 1 and weighs several
// lines; back at 20, go depth 4 searches to depth 4 with one line.
TEST(OptionsTest, SkillLevelWeakensTheSearchUntilSetBack) {
  usi_test::Harness h;
  // The level is set after the position, which must survive the setoption.
  h.send("position startpos moves 7g7f 3c3d\nsetoption name SkillLevel value 0\n");
  const std::string weak = h.send_and_wait("go depth 4\n");
  // Depth 4 was asked for, so a line for depth 2 would mean that the level did not cap the search.
  EXPECT_TRUE(lines_starting(weak, "info depth 2 ").empty()) << weak;
  EXPECT_FALSE(lines_starting(weak, "info depth 1 seldepth").empty()) << weak;
  // Several lines appear although MultiPV was never set; the level alone asks for them.
  EXPECT_NE(weak.find(" multipv 2 "), std::string::npos) << weak;
  ASSERT_EQ(lines_starting(weak, "bestmove ").size(), 1u) << weak;
  h.send("setoption name SkillLevel value 20\n");
  const std::string full = h.send_and_wait("go depth 4\n");
  EXPECT_FALSE(lines_starting(full, "info depth 4 ").empty()) << full;
  EXPECT_EQ(full.find(" multipv "), std::string::npos) << full;
}

TEST(OptionsTest, ASessionTakesGoodValuesAndReportsBadOnes) {
  usi_test::Harness h;
  // Accepted options print nothing, so the whole output is the answer to isready.
  EXPECT_EQ(h.send("setoption name USI_Hash value 8\nsetoption name NetworkDelay value 300\nisready\n"),
            "readyok\n");
  EXPECT_EQ(h.session.settings.engine.hash_mb, 8);
  EXPECT_EQ(h.session.settings.engine.network_delay_ms, 300);
  EXPECT_EQ(h.send("setoption name USI_Hash value 5000\n"),
            "info string setoption: USI_Hash: 5000 is outside 1..4096\n");
  // Still the last good value: a refusal neither restores the default of 64 nor clamps to 4096.
  EXPECT_EQ(h.session.settings.engine.hash_mb, 8);
}

// The search's constants are options of a tunable build only, and listed in
// no build's usi answer; there each is checked against its range.
TEST(OptionsTest, SearchConstantsAreHiddenOptionsOfATunableBuild) {
  for (const std::string& line : usi::option_lines()) EXPECT_EQ(line.find("spsa_"), std::string::npos) << line;
  usi::Settings settings;
  const std::string error = usi::apply_setoption("name spsa_aspiration value 40", settings);
  // This is no template, so the code after the branch is compiled in both kinds of build and must
  // stay valid in each; it runs only in a tunable one.
  if constexpr (!engine::TUNABLE_SEARCH) {
    EXPECT_EQ(error, "unknown option 'spsa_aspiration'");
    // The default, which a refused name must not touch.
    EXPECT_EQ(settings.engine.search.aspiration, 35);
    return;
  }
  EXPECT_EQ(error, "");
  EXPECT_EQ(settings.engine.search.aspiration, 40);
  const struct {
    const char* args;
    const char* error;
  } bad[] = {
      {"name spsa_aspiration value 0", "spsa_aspiration: 0 is outside 1..1000"},  // the window must widen
      {"name spsa_lmr_history value 0", "spsa_lmr_history: 0 is outside 1..200000"},  // a divisor
      {"name spsa_null_depth_div value 21", "spsa_null_depth_div: 21 is outside 1..20"},
      {"name spsa_aspiration value 4x", "spsa_aspiration: '4x' is not a whole number"},
      {"name spsa_aspiration", "spsa_aspiration: needs a value"},
      {"name spsa_no_such value 1", "unknown option 'spsa_no_such'"},
      {"name spsa_ value 1", "unknown option 'spsa_'"},
  };
  // Whole messages are compared here, so the ranges they quote are part of what is tested. A
  // change to a range in the engine needs the same change in this table.
  for (const auto& b : bad) EXPECT_EQ(usi::apply_setoption(b.args, settings), b.error) << b.args;
  engine::SearchParams expected;
  expected.aspiration = 40;
  // Compares all the constants at once: the one accepted value is in place, and none of the
  // refused lines changed another.
  EXPECT_EQ(settings.engine.search, expected);
  for (const engine::SearchParamRange& param : engine::search_param_ranges) {
    usi::Settings one;
    // Picks an end of the range that differs from the default, so the check cannot pass without
    // the value being set. For aspiration, with default 35 and range 1..1000, it tries 1.
    const int value = param.min == (engine::SearchParams{}.*param.field) ? param.max : param.min;
    EXPECT_EQ(usi::apply_setoption("name spsa_" + std::string(param.name) + " value " + std::to_string(value), one),
              "");
    EXPECT_EQ(one.engine.search.*param.field, value) << param.name;
  }
}

// In a tunable build the constants reach the search: other values search
// another tree (a bench between, on an engine of its own with the defaults,
// changes nothing), and the defaults set back search the default one.
TEST(OptionsTest, SearchConstantsSetInATunableBuildChangeTheSearch) {
  // Skipped and not passed, so the test report shows that nothing was checked.
  if constexpr (!engine::TUNABLE_SEARCH) GTEST_SKIP() << "a build without TAVIKORUN_TUNABLE_SEARCH";
  usi_test::Harness h;
  // Returns the node count of a fixed search as text; a different count proves that a different
  // tree was searched. Each call begins a new game, so that the counts do not depend on the search
  // before.
  const auto nodes = [&h](const std::string& setup) {
    h.send(setup + "usinewgame\nisready\nposition startpos moves 7g7f 3c3d 2g2f\n");
    const std::vector<std::string> last = lines_starting(h.send_and_wait("go depth 7\n"), "info depth 7 ");
    if (last.empty()) return std::string();
    // " nodes " is 7 characters long; the count starts right after it and runs to the next space.
    const std::size_t at = last.back().find(" nodes ") + 7;
    return last.back().substr(at, last.back().find(' ', at) - at);
  };
  const std::string before = nodes("");
  // An empty string means no line for depth 7. Without this check, two failed searches could later
  // compare as equal.
  ASSERT_FALSE(before.empty());
  const std::string tuned =
      nodes("setoption name spsa_lmr_scale value 90\nsetoption name spsa_futility_node value 100\n");
  EXPECT_NE(tuned, before);
  h.send_and_wait("bench 3\n");
  // No setup is sent, so the constants set before the bench must still be in force for this
  // session.
  EXPECT_EQ(nodes(""), tuned);
  // 50 and 270 repeat the engine's defaults for these two constants. If a default changes there,
  // the numbers here must follow or the count will not return to the first one.
  EXPECT_EQ(nodes("setoption name spsa_lmr_scale value 50\nsetoption name spsa_futility_node value 270\n"),
            before);
}

// A search that ended by itself uses the tables no more: settings sent
// after its answer are applied at the isready that follows, not in the next
// go, and a refused one is reported there, once.
TEST(OptionsTest, SettingsAfterASearchThatEndedAreAppliedAtIsready) {
  usi_test::Harness h;
  h.send("position startpos\ngo depth 1\n");
  // The test is about a search that has already ended, so the answer must be out before the next
  // setting is sent.
  h.wait_for_output("bestmove");
  EXPECT_EQ(h.send("setoption name USI_Hash value 2\nisready\n"), "readyok\n");
  // Asks for the options the engine has taken over, and not session.settings, which only shows
  // what was requested.
  EXPECT_EQ(usi::engine_options(h.session).hash_mb, 2);
  h.send("go depth 1\n");
  // Waits for the second bestmove, because the first search's answer is still in the captured
  // output.
  h.wait_for_output("bestmove", 2);
  const std::string missing = testing::TempDir() + "no-such.net";
  // Stops at the opening bracket, because the name of the evaluation kept depends on whether a net
  // is built in.
  const std::string refused = "info string EvalFile: cannot open " + missing + "; evaluating as before (";
  const std::string answer = h.send("setoption name EvalFile value " + missing + "\nisready\n");
  // rfind from position 0 can match only at the start, so the refusal must be the first thing
  // printed.
  EXPECT_EQ(answer.rfind(refused, 0), 0u) << answer;
  // "readyok\n" is 8 characters long, so it must end the output, after the refusal.
  EXPECT_EQ(answer.substr(answer.size() - 8), "readyok\n") << answer;
  // The hash setting follows go at once and may arrive while the search is still running. This
  // output must not repeat the EvalFile refusal already given at isready.
  const std::string later =
      h.send_and_wait("position startpos\ngo depth 1\nsetoption name USI_Hash value 3\n");
  EXPECT_EQ(later.find("EvalFile"), std::string::npos) << later;
  // By now the search has answered, so this isready is the point at which the waiting size of 3
  // must be taken over.
  h.send("isready\n");
  EXPECT_EQ(usi::engine_options(h.session).hash_mb, 3);
}

// EvalFile: a net file loads at once (or when the running search ends); one
// that is refused is named with its reason and the evaluation stays; empty
// (or USI's <empty>) is the classical evaluation again.
TEST(OptionsTest, EvalFileLoadsANetOrSaysWhyNot) {
  usi::Settings settings;
  // The value runs to the end of the line, so a path may contain spaces. Only the text is stored
  // at this stage; no file has to exist for the line to be accepted.
  EXPECT_EQ(usi::apply_setoption("name EvalFile value /nets/a b.net", settings), "");
  EXPECT_EQ(settings.engine.eval_file, "/nets/a b.net");
  EXPECT_EQ(usi::apply_setoption("name EvalFile value <empty>", settings), "");
  EXPECT_EQ(settings.engine.eval_file, "");

  const std::string path = testing::TempDir() + "options_test.net";
  // A net made on the spot and written in the engine's own format, so the test needs no data file.
  const std::vector<std::uint8_t> bytes = engine::nnue::net_bytes(*engine::nnue::random_net(3));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  // Closed before the engine opens it, since buffered bytes may not have reached the file until
  // then.
  std::fclose(f);

  usi_test::Harness h;
  // The node count of a fresh depth 4 search, used to tell which evaluation is in force: different
  // evaluations are expected to search different trees.
  const auto last_nodes = [&] {
    const std::vector<std::string> infos = lines_starting(h.send_and_wait("usinewgame\nposition startpos\ngo depth 4\n"), "info depth 4 ");
    if (infos.empty()) return std::string();
    const std::size_t at = infos.back().find(" nodes ") + 7;
    return infos.back().substr(at, infos.back().find(' ', at) - at);
  };
  EXPECT_EQ(h.send("setoption name EvalFile value <empty>\n"), "");  // whatever net is built in
  const std::string classical = last_nodes();
  const std::string missing = testing::TempDir() + "no-such.net";
  // No search is running, so the refusal comes with the setoption itself, without waiting for
  // isready.
  EXPECT_EQ(h.send("setoption name EvalFile value " + missing + "\n"),
            "info string EvalFile: cannot open " + missing + "; evaluating as before (classical)\n");
  // The refused path is dropped from the settings, which name the evaluation in use again.
  EXPECT_EQ(h.session.settings.engine.eval_file, "");
  EXPECT_EQ(h.send("setoption name EvalFile value " + path + "\nisready\n"), "readyok\n");
  // Confirms that the engine itself took the net; the silent answer above shows only that nothing
  // was refused.
  EXPECT_EQ(usi::engine_options(h.session).eval_file, path);
  const std::string with_net = last_nodes();
  EXPECT_NE(with_net, classical);
  EXPECT_EQ(h.send("setoption name EvalFile value <empty>\n"), "");
  // Must equal the first count exactly, which shows that nothing of the net remains in the
  // evaluation.
  EXPECT_EQ(last_nodes(), classical);
  // A bench names its own net. If that cannot be opened, the bench ends with this one line and
  // does not fall back to another evaluation.
  EXPECT_EQ(h.send_and_wait("bench 2 evalfile " + missing + "\n"),
            "info string bench: cannot open " + missing + "\n");
  std::remove(path.c_str());
}

}  // namespace
