// Training positions: records read back as written, files appended to and
// cut short, the filter that keeps only positions that teach, and a game of
// the generator.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/game_state.h"
#include "engine/movegen.h"
#include "rules/notation.h"
#include "support/engine_playout.h"
#include "tune/generate.h"
#include "tune/training_data.h"

namespace tune {
namespace {

// Compared field by field, not with one memcmp over the whole struct, because padding bytes
// between fields may differ in equal positions. Only the position array is compared as raw memory.
bool same(const TrainingPosition& a, const TrainingPosition& b) {
  return std::memcmp(a.position, b.position, sizeof(Position)) == 0 && a.side == b.side && a.score == b.score &&
         a.move == b.move && a.result == b.result && a.ply == b.ply;
}

// Positions of seeded random playouts (captures preferred, so hands fill and
// drops and promotions come), each with a move of its own and varied labels.
std::vector<TrainingPosition> playout_positions(int count) {
  // The fixed seed makes each call walk the same games, so a shorter list is the beginning of a
  // longer one and a failure can be repeated.
  std::mt19937 rng(77);
  std::vector<TrainingPosition> out;
  static engine::MoveList list;
  while (static_cast<int>(out.size()) < count) {
    engine::Board b;
    engine::set_board(b, initial_position, SENTE);
    // A playout ends after 200 plies, when no legal move is left, or when enough positions are
    // collected. In the first two cases the outer loop starts another game from the initial
    // position with the same rng, so the games differ.
    for (int ply = 0; ply < 200 && static_cast<int>(out.size()) < count; ++ply) {
      engine::generate_legal(b, list);
      if (list.count == 0) break;
      const engine::MoveWord m =
          random_move_preferring_captures(b, std::span(list.moves, static_cast<std::size_t>(list.count)), rng);
      TrainingPosition p;
      // The position is taken before the move is made, so the stored move is legal in the stored
      // position and p.side is the side that plays it.
      engine::to_position(b, p.position);
      p.side = b.side;
      // The remainder is 0 to 60000, so scores run from -30000 to 30000 and fit in 16 signed bits.
      // The cast comes before the subtraction because rng() is unsigned and would wrap instead of
      // going negative.
      p.score = static_cast<int>(rng() % 60001) - 30000;
      p.move = engine::to_engine_move(m);
      p.result = static_cast<int>(rng() % 3) - 1;
      p.ply = ply;
      out.push_back(p);
      // Required by make_move but never used again: a playout only goes forward.
      engine::Undo u;
      engine::make_move(b, m, u);
    }
  }
  return out;
}

TEST(TrainingRecords, EveryPositionReadsBackAsWritten) {
  // These count how many records exercise the rarer cases; the thresholds after the loop keep the
  // test from passing on plain board moves alone.
  int drops = 0, promotions = 0, in_hand = 0;
  for (const TrainingPosition& p : playout_positions(3000)) {
    std::uint8_t record[RECORD_BYTES];
    ASSERT_TRUE(pack_position(p, record));
    TrainingPosition back;
    ASSERT_TRUE(unpack_position(record, back));
    ASSERT_TRUE(same(p, back)) << "ply " << p.ply;
    // A from value above DROP_BASE marks a drop from the hand, not a board square.
    drops += p.move.from > DROP_BASE;
    promotions += p.move.promote;
    // Addition binds tighter than the comparison, so this adds 1 when either of the two hand
    // counts is above zero, not the number of pieces.
    in_hand += p.position[SENTE_HAND + FU] + p.position[GOTE_HAND + HI] > 0;
  }
  EXPECT_GT(drops, 100);
  EXPECT_GT(promotions, 20);
  EXPECT_GT(in_hand, 1000);
}

TEST(TrainingRecords, WhatARecordCannotHoldIsRefused) {
  TrainingPosition base;
  std::memcpy(base.position, initial_position, sizeof(Position));
  base.move = {77, 76, 0};
  struct Case {
    const char* what;
    // A plain function pointer is enough, since the lambdas below capture nothing. Each one spoils
    // a single field.
    void (*change)(TrainingPosition&);
  };
  const Case cases[] = {
      {"19 pawns in hand", [](TrainingPosition& p) { p.position[SENTE_HAND + FU] = 19; }},
      {"3 rooks in hand", [](TrainingPosition& p) { p.position[GOTE_HAND + HI] = 3; }},
      {"code 13", [](TrainingPosition& p) { p.position[40] = 13; }},
      {"a score beyond 16 bits", [](TrainingPosition& p) { p.score = 40000; }},
      {"a result of 2", [](TrainingPosition& p) { p.result = 2; }},
  };
  std::uint8_t record[RECORD_BYTES];
  // The unchanged base must pack first; otherwise the refusals below could come from something
  // other than the one changed field.
  ASSERT_TRUE(pack_position(base, record));
  for (const Case& c : cases) {
    // A fresh copy for each case, so that changes do not pile up.
    TrainingPosition p = base;
    c.change(p);
    EXPECT_FALSE(pack_position(p, record)) << c.what;
  }
  // Bytes that are no record: a square holding 13, a result of 2.
  ASSERT_TRUE(pack_position(base, record));
  std::uint8_t bad_square[RECORD_BYTES];
  std::memcpy(bad_square, record, RECORD_BYTES);
  // The first square lies in the low five bits of byte 0. Clearing them with ~31 and setting 13
  // leaves the upper three bits alone: 0xE2 becomes 0xED.
  bad_square[0] = static_cast<std::uint8_t>((bad_square[0] & ~31) | 13);
  TrainingPosition out;
  EXPECT_FALSE(unpack_position(bad_square, out));
  std::uint8_t bad_result[RECORD_BYTES];
  std::memcpy(bad_result, record, RECORD_BYTES);
  bad_result[61] = 2;
  EXPECT_FALSE(unpack_position(bad_result, out));
}

// A file left by an earlier run is removed, since its records would be counted by the next append.
// If there is none, remove just fails and that is ignored.
std::string fresh_path(const char* name) {
  const std::string path = testing::TempDir() + name;
  std::remove(path.c_str());
  return path;
}

// Opens, writes and closes in one go, so each call tests resuming from what is on disk.
// expected_before is the number of whole records the file should hold at opening.
void append(const std::string& path, const std::vector<TrainingPosition>& positions, std::int64_t expected_before) {
  // Starts at -1, which no expected count equals, so the check fails if open_for_append leaves it
  // unset.
  std::int64_t records = -1;
  std::string error;
  std::FILE* f = open_for_append(path, records, error);
  ASSERT_NE(f, nullptr) << error;
  EXPECT_EQ(records, expected_before);
  for (const TrainingPosition& p : positions) {
    std::uint8_t record[RECORD_BYTES];
    ASSERT_TRUE(pack_position(p, record));
    ASSERT_EQ(std::fwrite(record, 1, RECORD_BYTES, f), RECORD_BYTES);
  }
  // Closing flushes the buffered records, which the callers rely on when they next read or resize
  // the file.
  std::fclose(f);
}

// Appending goes on after what is there; a record cut off mid-write is
// reported by the reader and cut by the next append, the whole ones kept.
TEST(TrainingFiles, AppendingResumesAndACutRecordIsDropped) {
  const std::vector<TrainingPosition> positions = playout_positions(30);
  const std::string path = fresh_path("append.bin");
  append(path, {positions.begin(), positions.begin() + 10}, 0);
  append(path, {positions.begin() + 10, positions.begin() + 20}, 10);
  // Twenty records are on disk; losing 5 bytes damages only the last, positions[19], and leaves 19
  // whole.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 5);
  std::vector<TrainingPosition> read;
  bool partial = false;
  std::string error;
  ASSERT_TRUE(read_positions(path, read, partial, error)) << error;
  EXPECT_TRUE(partial);
  ASSERT_EQ(read.size(), 19u);
  // Expecting 19 here shows that the partial record is not counted. Adding the last 10 positions
  // makes 29.
  append(path, {positions.begin() + 20, positions.end()}, 19);
  read.clear();
  ASSERT_TRUE(read_positions(path, read, partial, error)) << error;
  EXPECT_FALSE(partial);
  ASSERT_EQ(read.size(), 29u);
  // positions[19] was lost, so from there on the file runs one behind the list: read[18] is
  // positions[18], but read[19] is positions[20].
  for (std::size_t i = 0; i < read.size(); ++i)
    EXPECT_TRUE(same(read[i], positions[i < 19 ? i : i + 1])) << "record " << i;
  std::remove(path.c_str());
}

TEST(TrainingFiles, AFileOfAnotherKindIsNeitherReadNorAppendedTo) {
  const std::string path = fresh_path("other.bin");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("TVKNET01 is a net, not positions", f);
  std::fclose(f);
  // Taken before the calls, to show afterwards that the refused append left the length unchanged.
  const auto size = std::filesystem::file_size(path);
  std::vector<TrainingPosition> read;
  bool partial = false;
  std::string error;
  EXPECT_FALSE(read_positions(path, read, partial, error));
  EXPECT_NE(error.find("header"), std::string::npos) << error;
  std::int64_t records = 0;
  // Cleared so that the next search sees only the message of open_for_append, not the reader's.
  error.clear();
  EXPECT_EQ(open_for_append(path, records, error), nullptr);
  EXPECT_NE(error.find("not appending"), std::string::npos) << error;
  EXPECT_EQ(std::filesystem::file_size(path), size);
  EXPECT_FALSE(read_positions(testing::TempDir() + "none.bin", read, partial, error));
  std::remove(path.c_str());
}

// Each variable set for the test and put back as it was.
TEST(TrainingFiles, TheDataFolderComesFromTheEnvironment) {
  struct Saved {
    const char* name;
    // Tells an unset variable from one set to an empty string, which value alone cannot.
    bool set;
    std::string value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"TAVIKORUN_DATA", "XDG_CACHE_HOME", "HOME"}) {
    const char* v = std::getenv(name);
    // The value is copied into a string because the pointer from getenv may not survive the setenv
    // calls below.
    saved.push_back({name, v != nullptr, v != nullptr ? v : ""});
  }
  // All three are set first, then removed in order of precedence, so each check shows which one
  // wins while the lower ones are still present.
  setenv("TAVIKORUN_DATA", "/data/here", 1);
  setenv("XDG_CACHE_HOME", "/cache", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(data_folder(), "/data/here");
  unsetenv("TAVIKORUN_DATA");
  EXPECT_EQ(data_folder(), "/cache/tavikorun/data");
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(data_folder(), "/home/someone/.cache/tavikorun/data");
  // The checks above are EXPECT, not ASSERT, so a failure still reaches this restoring loop.
  for (const Saved& s : saved) {
    if (s.set)
      setenv(s.name, s.value.c_str(), 1);
    else
      unsetenv(s.name);
  }
}

struct FilterCase {
  const char* what;
  const char* sfen;
  const char* move;
  int score;
  int mate_plies;
  Rejection expected;
};

TEST(TrainingFilter, KeepsOnlyQuietPositionsWithPlainScores) {
  const char* start = "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1";
  // After 7g7f 3c3d 8h2b+: gote's recapture is pending.
  const char* bishop_taken = "lnsgkgsnl/1r5+B1/pppppp1pp/6p2/9/2P6/PP1PPPPPP/7R1/LNSGKGSNL w B 1";
  // Gote's rook checks sente's king along the file.
  const char* checked = "4k4/4r4/9/9/9/9/9/9/4K4 b - 1";
  // Some rows also fix the order of the tests: 31000 is far above the 3500 that counts as large,
  // yet with mate plies given it must be reported as mate_score. The two bishop_taken rows share a
  // position: 3a2b is itself the recapture, while 4a3b is a quiet move that leaves it pending.
  const FilterCase cases[] = {
      {"a quiet opening move", start, "7g7f", 40, 0, Rejection::none},
      {"the side to move in check", checked, "5i4h", 0, 0, Rejection::in_check},
      {"a mate score", start, "7g7f", 31000, 3, Rejection::mate_score},
      {"a won score", start, "7g7f", 3500, 0, Rejection::large_score},
      {"a capture as the best move", bishop_taken, "3a2b", 0, 0, Rejection::capture_move},
      {"a capture pending", bishop_taken, "4a3b", 0, 0, Rejection::not_quiet},
  };
  for (const FilterCase& c : cases) {
    Position position;
    int side = 0, number = 1;
    ASSERT_EQ(parse_sfen(c.sfen, position, side, number), PARSE_OK) << c.what;
    engine::Board b;
    engine::set_board(b, position, side);
    int from = 0, to = 0, promote = 0;
    ASSERT_EQ(parse_usi_move(c.move, from, to, promote), PARSE_OK) << c.what;
    // The conversion needs the board, so the position has to be set up before the move is built.
    const engine::MoveWord m = engine::from_engine_move(b, engine::Move{from, to, promote});
    EXPECT_EQ(rejection(b, c.score, c.mate_plies, m, Filter{}), c.expected) << c.what;
  }
}

// A game of small searches gives positions that the filter keeps, labelled
// with one result seen from each side to move; a raised stop gives none.
TEST(Generator, AGameGivesKeptPositionsWithItsResult) {
  engine::Engine engine;
  engine::Options options;
  options.hash_mb = 2;
  options.root_mate_search = false;
  ASSERT_TRUE(engine.set_options(options));
  GenerationSettings settings;
  settings.nodes = 300;
  settings.max_plies = 160;
  std::mt19937_64 rng(3);
  engine::Control control;
  std::vector<TrainingPosition> out;
  ASSERT_TRUE(play_game(engine, settings, rng, control, out));
  // Without at least one position the loop below would check nothing, and out[0] would not exist.
  ASSERT_FALSE(out.empty());
  for (TrainingPosition& p : out) {
    engine::Board b;
    engine::set_board(b, p.position, p.side);
    // The filter is run again on the stored data alone. A record has no mate distance, so 0 is
    // passed.
    EXPECT_EQ(rejection(b, p.score, 0, engine::from_engine_move(b, p.move), settings.filter), Rejection::none);
    // The result is one game's: sente's share is the same in every record.
    EXPECT_EQ(p.side == SENTE ? p.result : -p.result, out[0].side == SENTE ? out[0].result : -out[0].result);
    // No position from the random opening plies may be recorded.
    EXPECT_GE(p.ply, settings.random_plies_min);
  }
  // The engine and settings that just produced a full game are used again, so the raised stop is
  // what makes the second call fail.
  control.stop = true;
  std::vector<TrainingPosition> none;
  EXPECT_FALSE(play_game(engine, settings, rng, control, none));
  EXPECT_TRUE(none.empty());
}

// A stop raised while a move is searched ends that search, however long it
// would run: the game ends at once, unfinished, with nothing kept.
TEST(Generator, AStopReachesTheSearchOfTheMove) {
  engine::Engine engine;
  engine::Options options;
  options.hash_mb = 2;
  options.root_mate_search = false;
  ASSERT_TRUE(engine.set_options(options));
  GenerationSettings settings;
  settings.nodes = std::int64_t{1} << 50;  // a search that ends only when stopped
  std::mt19937_64 rng(5);
  engine::Control control;
  std::thread stopper([&] {
    // The delay lets the game get into a search before the stop is raised; the test above covers a
    // stop that is already set at the start.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    control.stop = true;
  });
  std::vector<TrainingPosition> out;
  // EXPECT rather than ASSERT, because leaving the function before join would destroy a running
  // thread object and terminate the program.
  EXPECT_FALSE(play_game(engine, settings, rng, control, out));
  stopper.join();
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace tune
