// The training tools' files and numbers: an output is never an input, is
// written whole or not at all, and every number is read strictly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tune/arguments.h"
#include "tune/output_file.h"

namespace tune {
namespace {

namespace fs = std::filesystem;

// Only builds a name. The names are the same in each run, so a file left by an earlier run may
// still be there.
std::string temp(const std::string& name) { return ::testing::TempDir() + "tool_files_" + name; }

// The stream is a temporary that closes at the end of the statement, so the text is on file before
// the caller reads it back.
void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file that cannot be opened reads as an empty string, not as an error.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// No partial file is left beside `path`.
bool no_partial_beside(const std::string& path) {
  const fs::path p(path);
  // rfind from position 0 matches only at the start of the name: for "out", "out.partial-7" counts
  // and "my-out.partial-7" does not.
  for (const auto& entry : fs::directory_iterator(p.parent_path()))
    if (entry.path().filename().string().rfind(p.filename().string() + ".partial-", 0) == 0) return false;
  return true;
}

TEST(SameFile, TellsOneFileHoweverItIsNamed) {
  const std::string a = temp("a"), b = temp("b"), link = temp("link"), hard = temp("hard");
  put(a, "a");
  put(b, "a");
  // Creating a link throws if its name is taken, so leftovers go first; removing a name that does
  // not exist is no error.
  fs::remove(link);
  fs::remove(hard);
  fs::create_symlink(a, link);
  fs::create_hard_link(a, hard);
  EXPECT_TRUE(same_file(a, a));
  EXPECT_TRUE(same_file(a, link));
  EXPECT_TRUE(same_file(a, hard));
  // The added "/./" makes the text of the path differ while it still leads to the same file, so
  // comparing strings would not do.
  EXPECT_TRUE(same_file(a, fs::path(a).parent_path().string() + "/./" + fs::path(a).filename().string()));
  EXPECT_FALSE(same_file(a, b));  // the same bytes, another file
  EXPECT_FALSE(same_file(a, temp("missing")));
  // Equal names are not enough: a file that does not exist is not the same as itself.
  EXPECT_FALSE(same_file(temp("missing"), temp("missing")));
  // remove takes away the symbolic link and not its target, so it works on link even after a is
  // gone.
  for (const std::string& p : {a, b, link, hard}) fs::remove(p);
}

TEST(OutputFile, ReplacesTheOldFileOnlyWhenWhollyWritten) {
  const std::string path = temp("out");
  put(path, "old");
  std::string error;
  {
    // The inner block ends this object's life before the checks that follow, so they see what its
    // destructor leaves behind.
    OutputFile out(path);
    std::FILE* f = out.open(error);
    ASSERT_NE(f, nullptr) << error;
    std::fputs("half", f);
    EXPECT_EQ(contents(path), "old");  // not yet in place
    // Dropped here without commit: a failed or stopped write.
  }
  EXPECT_EQ(contents(path), "old");
  EXPECT_TRUE(no_partial_beside(path));
  {
    OutputFile out(path);
    std::FILE* f = out.open(error);
    ASSERT_NE(f, nullptr) << error;
    std::fputs("new", f);
    ASSERT_TRUE(out.commit(error)) << error;
  }
  EXPECT_EQ(contents(path), "new");
  EXPECT_TRUE(no_partial_beside(path));
  OutputFile nowhere(temp("no-such-folder/out"));
  EXPECT_EQ(nowhere.open(error), nullptr);
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  // A commit after a failed open must fail too, not report a file that was never written.
  EXPECT_FALSE(nowhere.commit(error));
  fs::remove(path);
}

struct WholeCase {
  const char* text;
  bool ok;
  // Compared only in rows where ok is true; the 0 of a refused row is a filler.
  std::int64_t value;
};

TEST(Arguments, WholeNumbersAreDigitsWithinTheirRange) {
  // The range is 1 to 1 << 20 = 1048576, so 0 and 1048577 lie just outside it. 10000000000 fits 64
  // bits but not the range; the row of 23 nines does not fit 64 bits at all.
  const WholeCase cases[] = {
      {"1", true, 1},     {"1048576", true, 1048576},
      {"0", false, 0},    {"1048577", false, 0},
      {"1e10", false, 0}, {"10000000000", false, 0},
      {"-5", false, 0},   {"+5", false, 0},
      {" 5", false, 0},   {"5 ", false, 0},
      {"5x", false, 0},   {"", false, 0},
      {"2.0", false, 0},  {"99999999999999999999999", false, 0},
  };
  for (const WholeCase& c : cases) {
    // -1 is outside the range, so finding it afterwards shows that a refused text wrote nothing.
    std::int64_t value = -1;
    const std::string wrong = whole_argument<std::int64_t>("--batch", c.text, 1, 1 << 20, value);
    EXPECT_EQ(wrong.empty(), c.ok) << c.text << ": " << wrong;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    } else {
      EXPECT_EQ(value, -1) << c.text;
      EXPECT_EQ(wrong, "--batch wants a whole number from 1 to 1048576, not '" + std::string(c.text) + "'");
    }
  }
  std::uint64_t seed = 0;
  // An empty string means the argument was accepted; otherwise the return value is the message.
  EXPECT_EQ(whole_argument<std::uint64_t>("--seed", "18446744073709551615", 0, UINT64_MAX, seed), "");
  EXPECT_EQ(seed, UINT64_MAX);
  EXPECT_NE(whole_argument<std::uint64_t>("--seed", "1e30", 0, UINT64_MAX, seed), "");
  // This is 2^64, one past the largest value. Wrapped around it would be 0, which is in range, so
  // the overflow itself has to be noticed.
  EXPECT_NE(whole_argument<std::uint64_t>("--seed", "18446744073709551616", 0, UINT64_MAX, seed), "");
}

TEST(Arguments, RealNumbersAreFiniteWithinTheirRange) {
  // Both ends, 0 and 1, are allowed. nan compares false with every bound, so a check for "below 0
  // or above 1" alone would let it through.
  const struct {
    const char* text;
    bool ok;
  } cases[] = {{"0.5", true},   {"1e-4", true}, {"1", true},    {"0", true}, {"1.5", false},
               {"-0.1", false}, {"nan", false}, {"inf", false}, {"", false}, {"0.5x", false}};
  for (const auto& c : cases) {
    double value = -1;
    const std::string wrong = real_argument("--lambda", c.text, 0, 1, value);
    EXPECT_EQ(wrong.empty(), c.ok) << c.text << ": " << wrong;
    if (!c.ok) {
      EXPECT_EQ(value, -1) << c.text;
    }
  }
}

}  // namespace
}  // namespace tune
