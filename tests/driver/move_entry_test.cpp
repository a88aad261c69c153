/*
 * Checks how a typed line becomes a shogi move, in three stages that build on each other. Parsing
 * is tested alone, from text to kind, squares and promotion flag; the parsed entry is then looked
 * up in a small legal list; finally whole input texts run through the prompt loop, with scratch
 * files in place of a console. The list is three parallel arrays and a count, rebuilt for each
 * test because the fixture owns them. The prompt loop hands its choice back through entry zero of
 * those same arrays, so the later tests check the arrays as well as the return value.
 */
#include "driver/move_entry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "rules/position.h"
#include "support/scratch_file.h"

namespace {

using driver::Entry;
using driver::EntryKind;

struct ParseCase {
  const char* line;
  EntryKind kind;
  // Squares run from 1 to 81 as (second digit - 1) * 9 + first digit: 77 gives 6 * 9 + 7 = 61, and
  // 76 gives 5 * 9 + 7 = 52. A drop has no source square, so this holds 101 to 107 by piece
  // instead.
  int from;
  int to;
  int promote;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase; without it a failing case would be shown as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class ParseEntry : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseEntry, ReadsTheFirstFiveCharacters) {
  const ParseCase& c = GetParam();
  const Entry entry = driver::parse_entry(c.line);
  EXPECT_EQ(entry.kind, c.kind) << '"' << c.line << '"';
  // Squares and promotion are compared for moves only, so the zeros in the resign and nothing rows
  // are not checked.
  if (c.kind == EntryKind::move) {
    EXPECT_EQ(entry.from, c.from) << c.line;
    EXPECT_EQ(entry.to, c.to) << c.line;
    EXPECT_EQ(entry.promote, c.promote) << c.line;
  }
}

constexpr EntryKind MOVE = EntryKind::move;
constexpr EntryKind RESIGN = EntryKind::resign;
constexpr EntryKind NOTHING = EntryKind::nothing;

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseEntry,
    ::testing::Values(
        // Destination first, then the source.
        ParseCase{"7677", MOVE, 61, 52, 0}, ParseCase{"7776", MOVE, 52, 61, 0},
        ParseCase{"1199", MOVE, 81, 1, 0}, ParseCase{"9911", MOVE, 1, 81, 0},
        // Promotion by the fifth character only.
        ParseCase{"2324N", MOVE, 29, 20, 1}, ParseCase{"2324n", MOVE, 29, 20, 1},
        ParseCase{"2324", MOVE, 29, 20, 0}, ParseCase{"2324X", MOVE, 29, 20, 0},
        ParseCase{"2324N0", MOVE, 29, 20, 1}, ParseCase{"7677X9", MOVE, 61, 52, 0},
        ParseCase{"7677 N", MOVE, 61, 52, 0},
        // Drops: seven letter pairs, each letter in either case; the fifth character is ignored.
        ParseCase{"55FU", MOVE, 101, 41, 0}, ParseCase{"55fu", MOVE, 101, 41, 0},
        ParseCase{"55fU", MOVE, 101, 41, 0}, ParseCase{"55FUN", MOVE, 101, 41, 0},
        ParseCase{"55Ky", MOVE, 102, 41, 0}, ParseCase{"55ke", MOVE, 103, 41, 0},
        ParseCase{"55GI", MOVE, 104, 41, 0}, ParseCase{"55kI", MOVE, 105, 41, 0},
        ParseCase{"11KA", MOVE, 106, 1, 0}, ParseCase{"99hi", MOVE, 107, 81, 0},
        // The resign word in any case, whatever follows.
        ParseCase{"MAKE", RESIGN, 0, 0, 0}, ParseCase{"make", RESIGN, 0, 0, 0},
        ParseCase{"MaKe", RESIGN, 0, 0, 0}, ParseCase{"MAKEN", RESIGN, 0, 0, 0},
        ParseCase{"make 7677", RESIGN, 0, 0, 0},
        // Lines that name no move.
        ParseCase{"MAK", NOTHING, 0, 0, 0}, ParseCase{"", NOTHING, 0, 0, 0},
        ParseCase{"76", NOTHING, 0, 0, 0}, ParseCase{"767", NOTHING, 0, 0, 0},
        ParseCase{"76X5", NOTHING, 0, 0, 0}, ParseCase{"7X77", NOTHING, 0, 0, 0},
        ParseCase{"0677", NOTHING, 0, 0, 0}, ParseCase{"7670", NOTHING, 0, 0, 0},
        ParseCase{"55OU", NOTHING, 0, 0, 0}, ParseCase{"55TO", NOTHING, 0, 0, 0},
        ParseCase{"55F", NOTHING, 0, 0, 0}, ParseCase{" 7677", NOTHING, 0, 0, 0},
        ParseCase{"MOVE", NOTHING, 0, 0, 0}, ParseCase{"X7677", NOTHING, 0, 0, 0}));

// A small legal list: a pawn move, one piece with both promotion choices,
// one that must promote, and a pawn drop.
struct ListFixture : ::testing::Test {
  // Entry i of the three arrays together is one move. Entries 1 and 2 share squares 29 to 20 and
  // differ only in promotion; slots from n on are zero and not part of the list.
  int from[8] = {61, 29, 29, 21, 101};
  int to[8] = {52, 20, 20, 12, 41};
  int promote[8] = {0, 0, 1, 1, 0};
  int n = 5;
};

struct FindCase {
  const char* line;
  // Zero-based position in the fixture's list, or -1 when no entry matches.
  int index;
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FindEntry : public ListFixture, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindEntry, MatchesSourceDestinationAndPromotion) {
  const FindCase& c = GetParam();
  EXPECT_EQ(driver::find_entry(driver::parse_entry(c.line), from, to, promote, n), c.index) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Lists, FindEntry,
                         ::testing::Values(FindCase{"7677", 0}, FindCase{"2324", 1}, FindCase{"2324N", 2},
                                           FindCase{"3233N", 3},
                                           FindCase{"3233", -1},   // must promote: refused without N
                                           FindCase{"7677N", -1},  // no promoting form in the list
                                           FindCase{"55FU", 4}, FindCase{"55FUN", 4},
                                           FindCase{"55KI", -1},  // not in hand, so not in the list
                                           FindCase{"7776", -1}, FindCase{"MAKE", -1}, FindCase{"76", -1}));

TEST_F(ListFixture, OnlyTheFirstNEntriesCount) {
  // The drop sits at index 4, just past a count of 4, so it must not be found although the array
  // holds it.
  EXPECT_EQ(driver::find_entry(driver::parse_entry("55FU"), from, to, promote, 4), -1);
}

// read_move over an in-memory console.
class ReadMove : public ListFixture {
 protected:
  // Runs one prompt loop over the input and keeps what was written in output. A chosen move
  // changes entry zero, and a second call in the same test sees that change.
  int read(const std::string& input) {
    std::FILE* in = scratch_file();
    std::FILE* out = scratch_file();
    if (in == nullptr || out == nullptr) {
      ADD_FAILURE() << "no scratch file";
      // Matches no result the tests expect. A fatal assertion cannot be used here because the
      // function returns a value.
      return -2;
    }
    std::fwrite(input.data(), 1, input.size(), in);
    // A stream needs repositioning between writing and reading, and the console must start at the
    // first byte.
    std::rewind(in);
    driver::Console console(in, out, driver::Encoding::shift_jis);
    const int result = driver::read_move(console, from, to, promote, n);
    std::fflush(out);
    std::rewind(out);
    output.clear();
    // The int keeps EOF distinct from every byte value.
    for (int c; (c = std::getc(out)) != EOF;) output += static_cast<char>(c);
    std::fclose(in);
    std::fclose(out);
    return result;
  }
  std::string output;
};

TEST_F(ReadMove, PromptsAgainSilentlyUntilALineMatches) {
  // Four lines are refused, the empty one included, and the fifth is taken, which makes five
  // prompts; the final 7677 is never reached. The result is the source, 29, and list entry 2 now
  // stands at entry zero.
  EXPECT_EQ(read("76\n7776\n3233\n\n2324N\n7677\n"), 29);
  EXPECT_EQ(output, ">>>>>");
  EXPECT_EQ(from[0], 29);
  EXPECT_EQ(to[0], 20);
  EXPECT_EQ(promote[0], 1);
}

TEST_F(ReadMove, LeavesADropAtEntryZeroWithoutPromotion) {
  EXPECT_EQ(read("55fuN\n"), 101);
  EXPECT_EQ(from[0], 101);
  EXPECT_EQ(to[0], 41);
  EXPECT_EQ(promote[0], 0);
  EXPECT_EQ(output, ">");
}

TEST_F(ReadMove, ResignsOnTheWordAndAtTheEndOfInput) {
  EXPECT_EQ(read("mak\nMaKe\n7677\n"), 0);
  EXPECT_EQ(output, ">>");
  EXPECT_EQ(read(""), 0);
  EXPECT_EQ(output, ">");
  // Both lines are refused, and the third prompt meets the end of input, which counts as
  // resigning.
  EXPECT_EQ(read("76\n7776"), 0);  // the last line has no line feed; then input ends
  EXPECT_EQ(output, ">>>");
  EXPECT_EQ(from[0], 61);  // nothing was chosen
}

TEST_F(ReadMove, AcceptsALastLineWithoutLineFeed) {
  EXPECT_EQ(read("7677"), 61);
  EXPECT_EQ(output, ">");
}

TEST_F(ReadMove, JudgesOnlyTheFirst79CharactersOfALongLine) {
  // The tail of the long line is dropped, so "7677" after 79 blanks is no move.
  EXPECT_EQ(read(std::string(79, ' ') + "7677\nMAKE\n"), 0);
  EXPECT_EQ(output, ">>");
  EXPECT_EQ(read("7677" + std::string(200, 'x') + "\n"), 61);
  EXPECT_EQ(output, ">");
}

}  // namespace
