// End-to-end: the real tavikorun, run in a folder of its own with the scripted
// engine beside it (as libsikou.so, or Sikou.dll on Windows), fed on standard
// input; its output is compared byte for byte and the engine's log shows what
// it was handed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <ostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board_text.h"
#include "driver/display.h"
#include "program_run.h"
#include "record_reader.h"
#include "rules/position.h"
#include "support/random_games.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  std::string output;
  std::string errors;    // standard error (run_game only)
  int exit_status = -1;  // -1 unless the program exited normally
  std::vector<std::string> log;
};

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of_file(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A new, empty folder in the temporary folder.
fs::path new_folder() {
  std::mt19937_64 random(std::random_device{}() ^
                         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (;;) {
    const fs::path path = fs::temp_directory_path() / ("tavikorun-test-" + std::to_string(random() % 100000000));
    std::error_code error;
    if (fs::create_directory(path, error)) return path;
    if (error) {  // nothing to be done; the test fails on the missing files
      std::cerr << "cannot make " << path.string() << ": " << error.message() << '\n';
      return path;
    }
  }
}

// A folder holding the program and the scripted engine under the library's
// name (none with a null `library`), and the engine's script.
class GameFolder {
 public:
  explicit GameFolder(const std::vector<std::string>& script, const char* library = SCRIPTED_SIKOU_LIBRARY)
      : path_(new_folder()) {
    fs::copy_file(TAVIKORUN_PROGRAM, program());
    if (library != nullptr) fs::copy_file(library, path_ / LIBRARY_FILE_NAME);
    std::ofstream out(path_ / "sikou_script.txt");
    for (const std::string& line : script) out << line << '\n';
  }
  ~GameFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  const fs::path& path() const { return path_; }
  fs::path program() const { return path_ / PROGRAM_FILE_NAME; }
  std::vector<std::string> log() const { return lines_of_file(path_ / "sikou_log.txt"); }

 private:
  fs::path path_;
};

// The run of the program in `folder`: under a UTF-8 locale (which a file must
// not change), TAVIKORUN_ENCODING unset unless `encoding` is given.
ProgramRun game_run(const GameFolder& folder, const std::vector<std::string>& args, const char* encoding) {
  ProgramRun run{folder.program(), args, {{"LC_ALL", "C.UTF-8"}}, {}};
  run.environment.emplace_back("TAVIKORUN_ENCODING",
                               encoding != nullptr ? std::optional<std::string>(encoding) : std::nullopt);
  return run;
}

// Runs the program with `input` on standard input and standard output and
// error into files. Standard error is passed on as well, so that no complaint
// goes unseen.
Outcome run_prepared(const GameFolder& folder, const ProgramRun& run, const std::string& input) {
  const fs::path input_path = folder.path() / "input.txt";
  const fs::path output_path = folder.path() / "output.txt";
  const fs::path errors_path = folder.path() / "errors.txt";
  {
    std::ofstream in(input_path, std::ios::binary);
    in << input;
  }
  Outcome outcome;
  // A run that left no trace (no exit status, no output, no engine log) is
  // tried once more: under Wine, a start now and then fails under load.
  for (int attempt = 0; attempt < 2; ++attempt) {
    outcome.exit_status = run_with_files(run, input_path, output_path, errors_path);
    outcome.output = read_all(output_path);
    outcome.errors = read_all(errors_path);
    std::cerr << outcome.errors;
    outcome.log = folder.log();
    if (outcome.exit_status != -1 || !outcome.output.empty() || !outcome.errors.empty() || !outcome.log.empty())
      break;
    std::cerr << "the program left no trace; running it again\n";
  }
  return outcome;
}

Outcome run_game(const std::vector<std::string>& args, const std::string& input,
                 const std::vector<std::string>& script = {}, const char* library = SCRIPTED_SIKOU_LIBRARY,
                 const char* encoding = nullptr) {
  GameFolder folder(script, library);
  return run_prepared(folder, game_run(folder, args, encoding), input);
}

// Runs the program on a pseudo-terminal under `locale`, typing `input`; none
// where the platform has no pseudo-terminal.
std::optional<Outcome> run_on_terminal(const std::string& locale, const std::string& input,
                                       const char* encoding = nullptr) {
  GameFolder folder({});
  ProgramRun run = game_run(folder, {}, encoding);
  run.environment.front().second = locale;
  Outcome outcome;
  if (!run_on_terminal(run, input, outcome.output, outcome.exit_status)) return std::nullopt;
  outcome.log = folder.log();
  return outcome;
}

// --- Moves and what they look like -------------------------------------------

std::string square_text(int square) {
  return std::to_string((square - 1) % 9 + 1) + std::to_string((square - 1) / 9 + 1);
}

// The line a human types for a move: destination, source or drop letters, N.
std::string typed(const Move& move) {
  static const char* const letters[8] = {"", "FU", "KY", "KE", "GI", "KI", "KA", "HI"};
  if (move.from > DROP_BASE) return square_text(move.to) + letters[move.from - DROP_BASE];
  return square_text(move.to) + square_text(move.from) + (move.promote != 0 ? "N" : "");
}

// The scripted engine's line for a move.
std::string scripted(const Move& move, int result = 1) {
  return std::to_string(result) + " " + std::to_string(move.from) + " " + std::to_string(move.to) + " " +
         std::to_string(move.promote);
}

// The log line of a sikou call at `ply` after `moves`.
std::string sikou_line(const std::vector<Move>& moves, int ply, int engine_state) {
  std::uint8_t record[GAME_RECORD_SIZE] = {};
  for (int p = 0; p < ply; ++p) record_ply(record, p, moves[p].from, moves[p].to, moves[p].promote);
  std::string line = "sikou " + std::to_string(ply) + " " + std::to_string(engine_state) + " ";
  for (int i = 0; i <= 2 * ply; ++i) {
    if (i > 0) line += ',';
    line += std::to_string(record[i]);
  }
  return line;
}

// The human's lines and the engine's script for a game, human on `human_side`.
struct Sides {
  std::string input;
  std::vector<std::string> script;
  std::vector<std::string> engine_log;  // the sikou lines the engine should log
};

Sides split(const std::vector<Move>& moves, int human_side) {
  Sides sides;
  int engine_calls = 0;
  for (int ply = 0; ply < static_cast<int>(moves.size()); ++ply) {
    if ((ply & 1) == human_side) {
      sides.input += typed(moves[ply]) + "\n";
    } else {
      sides.script.push_back(scripted(moves[ply]));
      sides.engine_log.push_back(sikou_line(moves, ply, engine_calls++));
    }
  }
  return sides;
}

// What the program prints while `moves` are played: the banner, then each
// turn's board, with the prompt on the human's turns; finally the board of the
// position after the last move (unless `final_board` is false).
std::string transcript(const std::vector<Move>& moves, int human_side, bool final_board = true) {
  Position position;
  std::memcpy(position, initial_position, sizeof position);
  std::string text(banner);
  for (int ply = 0; ply < static_cast<int>(moves.size()); ++ply) {
    text += driver::format_position(position);
    if ((ply & 1) == human_side) text += ">";
    apply_move(position, moves[ply].from, moves[ply].to, ply & 1, moves[ply].promote);
  }
  if (final_board) text += driver::format_position(position);
  return text;
}

// The board after `moves` from the start.
std::string board_after(const std::vector<Move>& moves) {
  Position position;
  std::memcpy(position, initial_position, sizeof position);
  for (std::size_t ply = 0; ply < moves.size(); ++ply)
    apply_move(position, moves[ply].from, moves[ply].to, static_cast<int>(ply & 1), moves[ply].promote);
  return driver::format_position(position);
}

std::vector<std::string> with_ini_and_end(const std::vector<std::string>& sikou_lines) {
  std::vector<std::string> log{"ini 0"};
  log.insert(log.end(), sikou_lines.begin(), sikou_lines.end());
  log.push_back("end");
  return log;
}

// Where two long texts first differ, for a readable failure.
::testing::AssertionResult same_text(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  const std::size_t from = i < 60 ? 0 : i - 60;
  return ::testing::AssertionFailure()
         << "first difference at byte " << i << " of " << actual.size() << " (expected " << expected.size()
         << ")\n  actual:   ..." << actual.substr(from, 120) << "\n  expected: ..."
         << expected.substr(from, 120);
}

// --- The tests ---------------------------------------------------------------

TEST(GameStart, ShowsTheBannerTheStartBoardAndThePrompt) {
  ASSERT_FALSE(start_board.empty());
  const Outcome run = run_game({}, "MAKE\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(same_text(run.output, std::string(banner) + start_board + ">"));
  EXPECT_EQ(run.log, with_ini_and_end({}));
}

TEST(GameStart, CallsTheEngineAtStartEachEngineTurnAndOnceAtTheEnd) {
  // The markers go straight to standard output, so they also show that the
  // game's own text was visible before each call.
  const std::vector<Move> moves = {{61, 52, 0}};
  const Outcome run = run_game({"+G"}, "MAKE\n", {"markers", scripted(moves[0])});
  EXPECT_EQ(run.exit_status, 0);
  const std::string expected =
      "[ini]\n" + std::string(banner) + start_board + "[sikou]\n" + board_after(moves) + ">" + "[end]\n";
  EXPECT_TRUE(same_text(run.output, expected));
}

struct BrokenLibrary {
  const char* name;
  const char* library;
  const char* missing;
};

void PrintTo(const BrokenLibrary& c, std::ostream* out) { *out << c.name; }

class BrokenEngineLibrary : public ::testing::TestWithParam<BrokenLibrary> {};

// Whether `text` holds `name` as a whole identifier (sikou, not libsikou or sikou_end).
bool names(const std::string& text, const std::string& name) {
  auto part_of_name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at == 0 || !part_of_name(text[at - 1])) && (end == text.size() || !part_of_name(text[end])))
      return true;
  }
  return false;
}

// A library without one of the three functions is found out at start-up,
// before the banner and before any call into it, not when the game first
// needs that function (sikou_end: only once the game is over).
TEST_P(BrokenEngineLibrary, StopsTheProgramBeforeTheBanner) {
  const BrokenLibrary& c = GetParam();
  const Outcome run = run_game({}, "MAKE\n", {}, c.library);
  EXPECT_NE(run.exit_status, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(names(run.errors, c.missing)) << run.errors;
  EXPECT_EQ(run.log, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    MissingFunction, BrokenEngineLibrary,
    ::testing::Values(BrokenLibrary{"NoIni", SIKOU_WITHOUT_INI_LIBRARY, "sikou_ini"},
                      BrokenLibrary{"NoSikou", SIKOU_WITHOUT_SIKOU_LIBRARY, "sikou"},
                      BrokenLibrary{"NoEnd", SIKOU_WITHOUT_END_LIBRARY, "sikou_end"}),
    [](const ::testing::TestParamInfo<BrokenLibrary>& info) { return std::string(info.param.name); });

// The library is taken from the program's own folder only: one in the
// current folder or on the search path, with none beside the program, is
// left alone, and the program stops as it does for a missing library.
TEST(EngineLibraryPlace, NotTakenFromTheCurrentFolderOrThePath) {
  GameFolder folder({}, nullptr);
  GameFolder planted({"markers", scripted({61, 52, 0})});
  ProgramRun run = game_run(folder, {"+G"}, nullptr);
  run.folder = planted.path();
  const char* path = std::getenv("PATH");
  run.environment.emplace_back("PATH", planted.path().string() + path_list_separator() + (path != nullptr ? path : ""));
  const Outcome outcome = run_prepared(folder, run, "MAKE\n");
  EXPECT_EQ(outcome.exit_status, 127);
  EXPECT_EQ(outcome.output, "");
  EXPECT_NE(outcome.errors.find(LIBRARY_FILE_NAME), std::string::npos) << outcome.errors;
  EXPECT_EQ(planted.log(), std::vector<std::string>{});
}

struct SideCase {
  const char* name;
  std::vector<std::string> args;
  int human_side;
};

void PrintTo(const SideCase& c, std::ostream* out) { *out << c.name; }

class SideArgument : public ::testing::TestWithParam<SideCase> {};

TEST_P(SideArgument, OnlyExactPlusSOrPlusGCountsAndTheLastDecides) {
  const SideCase& c = GetParam();
  const std::vector<Move> opening = {{61, 52, 0}};  // sente 7g-7f, if the engine is sente
  const Outcome run = run_game(c.args, "MAKE\n", {scripted(opening[0])});
  EXPECT_EQ(run.exit_status, 0);
  if (c.human_side == SENTE) {
    EXPECT_TRUE(same_text(run.output, std::string(banner) + start_board + ">"));
    EXPECT_EQ(run.log, with_ini_and_end({}));
  } else {
    EXPECT_TRUE(same_text(run.output, transcript(opening, GOTE) + ">"));
    EXPECT_EQ(run.log, with_ini_and_end({sikou_line(opening, 0, 0)}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, SideArgument,
    ::testing::Values(SideCase{"NoArgument", {}, SENTE}, SideCase{"PlusS", {"+S"}, SENTE},
                      SideCase{"PlusG", {"+G"}, GOTE}, SideCase{"PlusGThenPlusS", {"+G", "+S"}, SENTE},
                      SideCase{"PlusSThenPlusG", {"+S", "+G"}, GOTE}, SideCase{"LowerCaseG", {"+g"}, SENTE},
                      SideCase{"PlusSx", {"+Sx"}, SENTE}, SideCase{"PlusGx", {"+Gx"}, SENTE},
                      SideCase{"GWithoutPlus", {"G"}, SENTE},
                      SideCase{"PlusGAmongOthers", {"x", "+G", "-S"}, GOTE},
                      SideCase{"PlusGThenLowerS", {"+G", "+s"}, GOTE}, SideCase{"Empty", {""}, SENTE}),
    [](const ::testing::TestParamInfo<SideCase>& info) { return std::string(info.param.name); });

TEST(GameEnd, SennichiteOnTheFourthOccurrence) {
  // Both rooks step aside and back three times: the start position stands at plies 0, 4, 8 and 12.
  std::vector<Move> moves;
  for (int i = 0; i < 3; ++i) {
    moves.push_back({65, 66, 0});  // sente 2h-3h
    moves.push_back({17, 16, 0});  // gote 8b-7b
    moves.push_back({66, 65, 0});
    moves.push_back({16, 17, 0});
  }
  const Sides sides = split(moves, SENTE);
  EXPECT_EQ(sides.input.substr(0, 10), "3828\n2838\n");
  const Outcome run = run_game({}, sides.input + "MAKE\n", sides.script);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(same_text(run.output, transcript(moves, SENTE) + "sennichite\n"));
  EXPECT_EQ(run.log, with_ini_and_end(sides.engine_log));
}

struct MateCase {
  const char* name;
  int winner;
  int human_side;
  const char* verdict;
};

void PrintTo(const MateCase& c, std::ostream* out) { *out << c.name; }

class Mate : public ::testing::TestWithParam<MateCase> {};

TEST_P(Mate, TheSideWithoutALegalMoveLoses) {
  const MateCase& c = GetParam();
  const std::vector<Move> moves = mate_game(c.winner);
  ASSERT_FALSE(moves.empty()) << "no seeded game ended in a mate";
  ASSERT_EQ(static_cast<int>(moves.size() - 1) & 1, c.winner);
  const Sides sides = split(moves, c.human_side);
  // Input the game never reads, and a script line it never asks for.
  std::vector<std::string> script = sides.script;
  script.push_back(scripted({61, 52, 0}));
  const Outcome run =
      run_game(c.human_side == GOTE ? std::vector<std::string>{"+G"} : std::vector<std::string>{},
               sides.input + "MAKE\n", script);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(same_text(run.output, transcript(moves, c.human_side) + c.verdict));
  EXPECT_EQ(run.log, with_ini_and_end(sides.engine_log));
}

INSTANTIATE_TEST_SUITE_P(Verdicts, Mate,
                         ::testing::Values(MateCase{"HumanSenteMates", SENTE, SENTE, "Sente win.\n"},
                                           MateCase{"EngineGoteMates", GOTE, SENTE, "Gote win.\n"},
                                           MateCase{"HumanGoteMates", GOTE, GOTE, "Gote win.\n"},
                                           MateCase{"EngineSenteMates", SENTE, GOTE, "Sente win.\n"}),
                         [](const ::testing::TestParamInfo<MateCase>& info) {
                           return std::string(info.param.name);
                         });

struct ForfeitCase {
  const char* name;
  const char* script_line;  // the engine's answer to its first call, as sente
};

void PrintTo(const ForfeitCase& c, std::ostream* out) { *out << c.name; }

class EngineForfeit : public ::testing::TestWithParam<ForfeitCase> {};

TEST_P(EngineForfeit, GivesUpWithoutPlayingAnything) {
  const Outcome run = run_game({"+G"}, "7677\nMAKE\n", {GetParam().script_line, scripted({61, 52, 0})});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(same_text(run.output, std::string(banner) + start_board + "GIVE UP\n"));
  EXPECT_EQ(run.log, with_ini_and_end({sikou_line({}, 0, 0)}));
}

INSTANTIATE_TEST_SUITE_P(
    Engine, EngineForfeit,
    ::testing::Values(
        ForfeitCase{"ResultZero", "0 61 52 0"}, ForfeitCase{"ResultMinusOne", "-1 61 52 0"},
        ForfeitCase{"LargeNegative", "-2147483648 61 52 0"}, ForfeitCase{"IllegalTwoSteps", "1 61 43 0"},
        ForfeitCase{"PawnCannotPromoteThere", "1 61 52 1"}, ForfeitCase{"GoteMoveForSente", "1 21 30 0"},
        ForfeitCase{"SourceZero", "1 0 52 0"}, ForfeitCase{"DestinationZero", "1 61 0 0"},
        ForfeitCase{"DestinationOffBoard", "1 61 82 0"}, ForfeitCase{"SourceDropBase", "1 100 52 0"},
        ForfeitCase{"SourceBeyondDrops", "1 108 52 0"}, ForfeitCase{"DropNotInHand", "1 101 41 0"},
        ForfeitCase{"PromoteMinusOne", "1 61 52 -1"}, ForfeitCase{"PromoteTwo", "1 61 52 2"},
        ForfeitCase{"HugeSquare", "1 2147483647 52 0"}),
    [](const ::testing::TestParamInfo<ForfeitCase>& info) { return std::string(info.param.name); });

TEST(EngineRecord, HandsOverEveryPlyWithPromotionsAndDropsEncoded) {
  // Human sente; the engine's drop comes with promote 1, which a drop ignores.
  const std::string input = "7677\n2288N\n55KA\n9697\n";
  const std::vector<std::string> script = {"7 21 30 0", "1 3 11 0",
                                           "1 106 32 1"};  // any result above 0 plays
  const std::vector<Move> moves = {{61, 52, 0},  {21, 30, 0},  {71, 11, 1}, {3, 11, 0},
                                   {106, 41, 0}, {106, 32, 0}, {63, 54, 0}};
  const Outcome run = run_game({}, input, script);
  EXPECT_EQ(run.exit_status, 0);
  // The script has run out at ply 7: result 0.
  EXPECT_TRUE(same_text(run.output, transcript(moves, SENTE) + "GIVE UP\n"));
  const std::vector<std::string> expected_log = {
      "ini 0",
      "sikou 1 0 52,61,0",
      "sikou 3 1 52,61,30,21,111,71,0",
      "sikou 5 2 52,61,30,21,111,71,11,3,41,106,0",
      "sikou 7 3 52,61,30,21,111,71,11,3,41,106,32,106,54,63,0",
      "end",
  };
  EXPECT_EQ(run.log, expected_log);
}

struct InputCase {
  const char* name;
  std::string input;
  const char* prompts;  // what follows the start board
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class HumanInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(HumanInput, EndsQuietlyOnTheResignWordOrTheEndOfInput) {
  const InputCase& c = GetParam();
  const Outcome run = run_game({}, c.input, {scripted({21, 30, 0})});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(same_text(run.output, std::string(banner) + start_board + c.prompts));
  EXPECT_EQ(run.log, with_ini_and_end({}));  // no move was ever played
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HumanInput,
    ::testing::Values(InputCase{"Upper", "MAKE\n7677\n", ">"}, InputCase{"Lower", "make\n", ">"},
                      InputCase{"Mixed", "MaKe\n", ">"}, InputCase{"WithN", "MAKEN\n", ">"},
                      InputCase{"WithoutLineFeed", "make", ">"},
                      InputCase{"AfterBadLines", "MAK\n76\n7776\n\nMAKE\n", ">>>>>"},
                      InputCase{"NoInput", "", ">"},
                      InputCase{"InputEndsAfterBadLines", "MAK\n76X5\n", ">>>"},
                      InputCase{"LongLineTailIsNotANewLine", std::string(79, 'x') + "7677\nMAKE\n", ">>"},
                      InputCase{"LongResignLine", "make" + std::string(300, '!') + "\n7677\n", ">"}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// Lines ended by CR LF, as a Windows console or editor writes them, play as
// lines ended by a line feed.
TEST(HumanInput, CrLfLineEndsReadAsLineFeeds) {
  const std::vector<Move> moves = {{61, 52, 0}, {21, 30, 0}};
  const Outcome run = run_game({}, "7677\r\nmake\r\n", {scripted(moves[1])});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(same_text(run.output, transcript(moves, SENTE) + ">"));
  EXPECT_EQ(run.log, with_ini_and_end({sikou_line(moves, 1, 0)}));
}

TEST(HumanInput, EndOfInputAfterAMoveEndsTheGame) {
  const std::vector<Move> moves = {{61, 52, 0}, {21, 30, 0}};
  const Outcome run = run_game({}, "7677" + std::string(200, 'x') + "\n", {scripted(moves[1])});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(same_text(run.output, transcript(moves, SENTE) + ">"));
  EXPECT_EQ(run.log, with_ini_and_end({sikou_line(moves, 1, 0)}));
}

TEST(GameEnd, StopsSilentlyAfterMaxPlies) {
  const std::vector<Move> moves = game_of_max_plies();
  ASSERT_EQ(static_cast<int>(moves.size()), MAX_PLIES);
  const Sides sides = split(moves, SENTE);
  std::vector<std::string> script = sides.script;
  script.push_back(scripted({61, 52, 0}));  // never asked for
  const Outcome run = run_game({}, sides.input + "MAKE\n", script);
  EXPECT_EQ(run.exit_status, 0);
  // The position after the last ply is never shown.
  EXPECT_TRUE(same_text(run.output, transcript(moves, SENTE, false)));
  ASSERT_EQ(run.log.size(), 2u + MAX_PLIES / 2);
  EXPECT_EQ(run.log.front(), "ini 0");
  EXPECT_EQ(run.log[1], sides.engine_log.front());
  EXPECT_EQ(run.log[run.log.size() - 2], sides.engine_log.back());
  EXPECT_EQ(run.log.back(), "end");
}

TEST(RealEngineLibrary, PlaysALegalFirstMoveForSente) {
  const Outcome run = run_game({"+G"}, "MAKE\n", {}, SIKOU_LIBRARY);
  EXPECT_EQ(run.exit_status, 0);
  const std::string start = std::string(banner) + start_board;
  ASSERT_GT(run.output.size(), start.size() + 1);
  EXPECT_EQ(run.output.substr(0, start.size()), start);
  // One more board, changed by a sente move, then the human's prompt.
  const std::string second = run.output.substr(start.size(), run.output.size() - start.size() - 1);
  EXPECT_EQ(run.output.back(), '>');
  bool matches_a_legal_move = false;
  for (const Move& move : RulesGame().legal_moves()) matches_a_legal_move |= board_after({move}) == second;
  EXPECT_TRUE(matches_a_legal_move);
}

// The library reads TAVIKORUN_EVALFILE when the game starts it: a name it
// takes changes nothing the game shows; a file it cannot have is named on
// standard error, one line, and the game's output stays byte for byte.
TEST(RealEngineLibrary, TakesTheEvalFileSettingOrNamesWhatItRefused) {
  const std::string missing = (fs::temp_directory_path() / "no-such.net").string();
  const struct {
    const char* setting;
    std::string complaint;  // the start of the one line on standard error; empty: none
  } cases[] = {
      {"classical", ""},
      {"", ""},
      {missing.c_str(), "tavikorun: TAVIKORUN_EVALFILE=" + missing + ": cannot open " + missing + "; the "},
  };
  for (const auto& c : cases) {
    GameFolder folder({}, SIKOU_LIBRARY);
    ProgramRun run = game_run(folder, {}, nullptr);
    run.environment.emplace_back("TAVIKORUN_EVALFILE", std::string(c.setting));
    const Outcome outcome = run_prepared(folder, run, "MAKE\n");
    EXPECT_EQ(outcome.exit_status, 0) << c.setting;
    EXPECT_TRUE(same_text(outcome.output, std::string(banner) + start_board + ">")) << c.setting;
    if (c.complaint.empty()) {
      EXPECT_EQ(outcome.errors, "") << c.setting;
    } else {
      EXPECT_EQ(outcome.errors.rfind(c.complaint, 0), 0u) << outcome.errors;
      EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1) << outcome.errors;
    }
  }
}

TEST(Terminal, Utf8LocaleShowsTheBoardInUtf8) {
  const std::optional<Outcome> terminal = run_on_terminal("C.UTF-8", "MAKE\n");
  if (!terminal) GTEST_SKIP() << "no pseudo-terminal here";
  const Outcome& run = *terminal;
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(same_text(run.output, std::string(banner) + in_columns(start_board_utf8) + ">"));
  EXPECT_EQ(run.log, with_ini_and_end({}));
}

TEST(Terminal, OtherLocaleKeepsShiftJis) {
  const std::optional<Outcome> terminal = run_on_terminal("C", "MAKE\n");
  if (!terminal) GTEST_SKIP() << "no pseudo-terminal here";
  const Outcome& run = *terminal;
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(same_text(run.output, std::string(banner) + start_board + ">"));
}

TEST(Terminal, SjisSettingKeepsShiftJisOnAUtf8Terminal) {
  const std::optional<Outcome> terminal = run_on_terminal("C.UTF-8", "MAKE\n", "sjis");
  if (!terminal) GTEST_SKIP() << "no pseudo-terminal here";
  const Outcome& run = *terminal;
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(same_text(run.output, std::string(banner) + start_board + ">"));
}

struct EncodingCase {
  const char* name;
  const char* setting;
  bool utf8;
  bool complains;
};

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

class EncodingIntoAFile : public ::testing::TestWithParam<EncodingCase> {};

// Into a file the game writes Shift_JIS unless the setting asks for UTF-8; a
// setting it does not know is named on standard error and changes nothing.
TEST_P(EncodingIntoAFile, FollowsTheSetting) {
  const EncodingCase& c = GetParam();
  const Outcome run = run_game({}, "MAKE\n", {}, SCRIPTED_SIKOU_LIBRARY, c.setting);
  EXPECT_EQ(run.exit_status, 0);
  const std::string board = c.utf8 ? in_columns(start_board_utf8) : start_board;
  EXPECT_TRUE(same_text(run.output, std::string(banner) + board + ">"));
  EXPECT_EQ(run.errors.find("TAVIKORUN_ENCODING") != std::string::npos, c.complains) << run.errors;
  EXPECT_EQ(run.log, with_ini_and_end({}));
}

INSTANTIATE_TEST_SUITE_P(Values, EncodingIntoAFile,
                         ::testing::Values(EncodingCase{"Utf8", "utf-8", true, false},
                                           EncodingCase{"Sjis", "sjis", false, false},
                                           EncodingCase{"Empty", "", false, false},
                                           EncodingCase{"Unknown", "euc-jp", false, true}),
                         [](const ::testing::TestParamInfo<EncodingCase>& info) {
                           return std::string(info.param.name);
                         });

// --- The record of the game -------------------------------------------------

struct RecordedGame {
  std::string name;
  std::vector<Move> moves;  // the plies the game plays
  int human_side;
  std::string input;
  std::vector<std::string> script;
  std::string output;       // the whole of standard output
  const char* kif_end;      // the end word of the KIF record
  std::string kif_summary;  // its last line
  const char* csa_end;
};

// Games through a pipe that end in every way the record tells apart.
std::vector<RecordedGame> recorded_games() {
  std::vector<RecordedGame> games;
  {
    const std::vector<Move> moves = mate_game(SENTE);
    const Sides sides = split(moves, SENTE);
    games.push_back({"Checkmate", moves, SENTE, sides.input + "MAKE\n", sides.script,
                     transcript(moves, SENTE) + "Sente win.\n", "詰み",
                     "まで" + std::to_string(moves.size()) + "手で先手の勝ち", "%TSUMI"});
  }
  {
    std::vector<Move> moves;
    for (int i = 0; i < 3; ++i) moves.insert(moves.end(), {{65, 66, 0}, {17, 16, 0}, {66, 65, 0}, {16, 17, 0}});
    const Sides sides = split(moves, SENTE);
    games.push_back({"Sennichite", moves, SENTE, sides.input + "MAKE\n", sides.script,
                     transcript(moves, SENTE) + "sennichite\n", "千日手", "まで12手で千日手", "%SENNICHITE"});
  }
  const std::vector<Move> two = {{61, 52, 0}, {21, 30, 0}};
  games.push_back({"HumanResigns", two, SENTE, "7677\nMAKE\n", {scripted(two[1])}, transcript(two, SENTE) + ">",
                   "投了", "まで2手で後手の勝ち", "%TORYO"});
  games.push_back({"InputEnds", two, SENTE, "7677\n", {scripted(two[1])}, transcript(two, SENTE) + ">", "中断",
                   "まで2手で中断", "%CHUDAN"});
  games.push_back({"EngineResigns", {}, GOTE, "MAKE\n", {}, std::string(banner) + start_board + "GIVE UP\n", "投了",
                   "まで0手で後手の勝ち", "%TORYO"});
  games.push_back({"EngineAnswersNoLegalMove", {two[0]}, SENTE, "7677\nMAKE\n", {"1 21 39 0"},
                   transcript({two[0]}, SENTE) + "GIVE UP\n", "反則負け", "まで1手で先手の反則勝ち", "%ILLEGAL_MOVE"});
  {
    const std::vector<Move> moves = game_of_max_plies();
    const Sides sides = split(moves, SENTE);
    games.push_back({"PlyLimit", moves, SENTE, sides.input + "MAKE\n", sides.script, transcript(moves, SENTE, false),
                     "中断", "まで3000手で中断", "%CHUDAN"});
  }
  return games;
}

// With TAVIKORUN_RECORD set, each format's record is read back as a GUI
// would: the header names the start and the players, the moves replay with
// the rules to the game's final position, and the end says why it ended.
// What the game shows on standard output is the same as without a record.
TEST(GameRecord, EachFormatReadsBackAsTheGameThatWasPlayed) {
  const char* date_time = "####/##/## ##:##:##";
  for (const RecordedGame& game : recorded_games()) {
    ASSERT_FALSE(game.moves.empty() && game.name != "EngineResigns") << game.name;
    Position final_position;
    std::memcpy(final_position, initial_position, sizeof final_position);
    for (std::size_t ply = 0; ply < game.moves.size(); ++ply)
      apply_move(final_position, game.moves[ply].from, game.moves[ply].to, static_cast<int>(ply & 1),
                 game.moves[ply].promote);
    const std::string sente = game.human_side == SENTE ? "Human" : "Tavikorun";
    const std::string gote = game.human_side == SENTE ? "Tavikorun" : "Human";
    for (const std::string ending : {".kif", ".kifu", ".csa"}) {
      SCOPED_TRACE(game.name + ending);
      GameFolder folder(game.script);
      const fs::path record = folder.path() / ("game" + ending);
      ProgramRun run = game_run(folder, game.human_side == GOTE ? std::vector<std::string>{"+G"} : std::vector<std::string>{},
                                nullptr);
      run.environment.emplace_back("TAVIKORUN_RECORD", record.string());
      const Outcome outcome = run_prepared(folder, run, game.input);
      EXPECT_EQ(outcome.exit_status, 0);
      EXPECT_TRUE(same_text(outcome.output, game.output));
      EXPECT_EQ(outcome.errors, "");
      const std::string bytes = read_all(record);
      ReadRecord read;
      if (ending == ".csa") {
        read = record_reader::read_csa(bytes);
        EXPECT_EQ(read.header["N+"], sente);
        EXPECT_EQ(read.header["N-"], gote);
        EXPECT_TRUE(record_reader::fits(read.header["$START_TIME"], date_time)) << read.header["$START_TIME"];
        EXPECT_EQ(read.end, game.csa_end);
      } else {
        const std::string text = ending == ".kif" ? record_reader::utf8_of_kif(bytes) : bytes;
        ASSERT_FALSE(text.empty());
        if (ending == ".kif") {
          EXPECT_NE(bytes, text);  // Shift_JIS, not UTF-8
        }
        read = record_reader::read_kif(text);
        EXPECT_EQ(read.header["手合割"], "平手");
        EXPECT_EQ(read.header["先手"], sente);
        EXPECT_EQ(read.header["後手"], gote);
        EXPECT_TRUE(record_reader::fits(read.header["開始日時"], date_time)) << read.header["開始日時"];
        EXPECT_EQ(read.end, game.kif_end);
        ASSERT_FALSE(read.after_end.empty());
        EXPECT_EQ(read.after_end.back(), game.kif_summary);
      }
      EXPECT_EQ(read.error, "");
      EXPECT_EQ(read.game.moves, game.moves);
      EXPECT_EQ(std::memcmp(read.game.position, final_position, sizeof final_position), 0);
      EXPECT_EQ(read.seconds.size(), game.moves.size());
    }
  }
}

// Every TAVIKORUN_ variable with a wrong value is named in one line on
// standard error, and the game plays on with the default: its output stays
// byte for byte.
TEST(RealEngineLibrary, EveryWrongSettingIsNamedInOneLine) {
  const fs::path nowhere = fs::temp_directory_path() / "no-such-folder-for-tavikorun" / "game.kif";
  const struct {
    const char* variable;
    std::string value;
    std::string line;  // the start of the one line on standard error
  } cases[] = {
      {"TAVIKORUN_LEVEL", "abc", "tavikorun: TAVIKORUN_LEVEL=abc is not a whole number from 0 to 20; the default, 20"},
      {"TAVIKORUN_LEVEL", "30", "tavikorun: TAVIKORUN_LEVEL=30 is not a whole number from 0 to 20;"},
      {"TAVIKORUN_THREADS", "0", "tavikorun: TAVIKORUN_THREADS=0 is not a whole number from 1 to 256;"},
      {"TAVIKORUN_MOVETIME", "50", "tavikorun: TAVIKORUN_MOVETIME=50 is not a whole number from 100 to 600000;"},
      {"TAVIKORUN_MOVETIME", "2s", "tavikorun: TAVIKORUN_MOVETIME=2s is not a whole number from 100 to 600000;"},
      {"TAVIKORUN_ENCODING", "utf\n8", "tavikorun: TAVIKORUN_ENCODING=utf\\n8 is neither utf-8 nor sjis"},
      {"TAVIKORUN_RECORD", "game.txt", "tavikorun: TAVIKORUN_RECORD=game.txt names no .kif, .kifu or .csa file"},
      {"TAVIKORUN_RECORD", nowhere.string(), "tavikorun: TAVIKORUN_RECORD=" + nowhere.string() + ": cannot write "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    GameFolder folder({}, SIKOU_LIBRARY);
    ProgramRun run = game_run(folder, {}, nullptr);
    run.environment.emplace_back(c.variable, c.value);
    const Outcome outcome = run_prepared(folder, run, "MAKE\n");
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_TRUE(same_text(outcome.output, std::string(banner) + start_board + ">"));
    EXPECT_EQ(outcome.errors.rfind(c.line, 0), 0u) << outcome.errors;
    EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1) << outcome.errors;
  }
}

}  // namespace
