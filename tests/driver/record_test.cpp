// The game record's texts, their bytes, and where the file goes.
#include "driver/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board_text.h"
#include "rules/position.h"
#include "support/rules_game.h"
#include "support/scratch_file.h"

namespace fs = std::filesystem;
using driver::RecordEnd;
using driver::RecordFormat;

namespace {

// 2027/01/04 09:05:07 as a calendar time: tm_year counts from 1900 and tm_mon from 0. Month, day,
// hour, minute and second all have one digit, so the expected texts also show the zero padding.
std::tm start_time() {
  std::tm t{};
  t.tm_year = 2027 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 4;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  return t;
}

// A position to play moves on, from the start.
struct Board {
  // An array type, so it is copied with memcpy and not by assignment.
  Position position;
  Board() { std::memcpy(position, initial_position, sizeof position); }
};

// Only the last ending counts, in upper, lower or mixed case, and there must be a name in front of
// it. "game.kif.txt" is therefore no record, although ".kif" occurs in it.
TEST(RecordFormatOf, FollowsTheEndingInAnyCase) {
  EXPECT_EQ(driver::record_format_of("game.kif"), RecordFormat::kif);
  EXPECT_EQ(driver::record_format_of("C:\\Games\\GAME.KIF"), RecordFormat::kif);
  EXPECT_EQ(driver::record_format_of("game.kifu"), RecordFormat::kifu);
  EXPECT_EQ(driver::record_format_of("game.Csa"), RecordFormat::csa);
  EXPECT_EQ(driver::record_format_of("game.txt"), std::nullopt);
  EXPECT_EQ(driver::record_format_of("game.kif.txt"), std::nullopt);
  EXPECT_EQ(driver::record_format_of(".kif"), std::nullopt);  // a name, not just an ending
  EXPECT_EQ(driver::record_format_of("kif"), std::nullopt);
}

// The third argument is the human's side: with SENTE the human is on the 先手 or N+ line, with GOTE
// the engine is. The UTF-8 form is compared in full, the Shift_JIS form only at its encoding line,
// start time and player lines.
TEST(RecordHeader, NamesTheStartThePlayersAndNoHandicap) {
  EXPECT_EQ(driver::record_header(RecordFormat::kifu, start_time(), SENTE),
            "# ---- Tavikorun game record (KIF, the Kifu for Windows format) ----\n"
            "#KIF version=2.0 encoding=UTF-8\n"
            "開始日時：2027/01/04 09:05:07\n"
            "手合割：平手\n"
            "先手：Human\n"
            "後手：Tavikorun\n"
            "手数----指手---------消費時間--\n");
  // The leading line feed in the searched text makes the #KIF line start a line of its own.
  EXPECT_NE(driver::record_header(RecordFormat::kif, start_time(), GOTE)
                .find("\n#KIF version=2.0 encoding=Shift_JIS\n開始日時：2027/01/04 09:05:07\n"),
            std::string::npos);
  EXPECT_NE(
      driver::record_header(RecordFormat::kif, start_time(), GOTE).find("先手：Tavikorun\n後手：Human\n"),
      std::string::npos);
  EXPECT_EQ(driver::record_header(RecordFormat::csa, start_time(), GOTE),
            "V2.2\nN+Tavikorun\nN-Human\n$START_TIME:2027/01/04 09:05:07\nPI\n+\n");
}

// One move with its expected text in both formats. Squares are numbered file + 9 * (rank - 1), so
// 5-5 is 5 + 36 = 41, and a drop has DROP_BASE plus the piece as its source.
struct MoveCase {
  const char* name;
  std::vector<Move> before;  // played first, from the start
  Move move;
  // Where the move before went, or 0 for none; when it equals the destination, KIF writes 同 in
  // place of the square, as in the SameSquare case.
  int previous_to;
  // The time of this move and the total to print, both in milliseconds and cut down to whole
  // seconds: 16400 gives 0:16 and 999 gives 0:00. A total of 3725000 gives 01:02:05. CSA prints
  // the move's own time alone, so 65000 becomes T65.
  std::int64_t ms, total_ms;
  const char* kif;
  const char* csa;
};

class RecordMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(RecordMove, WritesTheMoveAndItsTimes) {
  const MoveCase& c = GetParam();
  Board board;
  int ply = 0;
  // The parity of the ply gives the side: even is sente, odd is gote. Afterwards ply is the number
  // of moves played, and the KIF line carries ply + 1, so two moves before the tested one give
  // number 3.
  for (const Move& m : c.before) apply_move(board.position, m.from, m.to, ply++ & 1, m.promote);
  // The board handed over is the one before the tested move, with the moving piece still on its
  // source square.
  EXPECT_EQ(driver::record_move(RecordFormat::kifu, board.position, ply, c.move.from, c.move.to,
                                c.move.promote, c.previous_to, c.ms, c.total_ms),
            c.kif);
  EXPECT_EQ(driver::record_move(RecordFormat::csa, board.position, ply, c.move.from, c.move.to,
                                c.move.promote, c.previous_to, c.ms, c.total_ms),
            c.csa);
}

// Squares: 7-7 is 61, 7-6 52, 3-3 21, 3-4 30, 8-8 71, 2-2 11, 3-1 3.
INSTANTIATE_TEST_SUITE_P(Moves, RecordMove,
                         ::testing::Values(MoveCase{"Pawn",
                                                    {},
                                                    {61, 52, 0},
                                                    0,
                                                    16400,
                                                    16400,
                                                    "   1 ７六歩(77)   ( 0:16/00:00:16)\n",
                                                    "+7776FU\nT16\n"},
                                           MoveCase{"GotePawn",
                                                    {{61, 52, 0}},
                                                    {21, 30, 0},
                                                    52,
                                                    999,
                                                    999,
                                                    "   2 ３四歩(33)   ( 0:00/00:00:00)\n",
                                                    "-3334FU\nT0\n"},
                                           MoveCase{"BishopTakesAndPromotes",
                                                    {{61, 52, 0}, {21, 30, 0}},
                                                    {71, 11, 1},
                                                    30,
                                                    65000,
                                                    3725000,
                                                    "   3 ２二角成(88) ( 1:05/01:02:05)\n",
                                                    "+8822UM\nT65\n"},
                                           MoveCase{"SameSquare",
                                                    {{61, 52, 0}, {21, 30, 0}, {71, 11, 1}},
                                                    {3, 11, 0},
                                                    11,
                                                    2000,
                                                    5000,
                                                    "   4 同　銀(31)   ( 0:02/00:00:05)\n",
                                                    "-3122GI\nT2\n"},
                                           MoveCase{"Drop",
                                                    {{61, 52, 0}, {21, 30, 0}, {71, 11, 1}, {3, 11, 0}},
                                                    {DROP_BASE + KA, 41, 0},
                                                    11,
                                                    600000,
                                                    600000,
                                                    "   5 ５五角打     (10:00/00:10:00)\n",
                                                    "+0055KA\nT600\n"},
                                           MoveCase{"PromotedPieceMoves",
                                                    {{61, 52, 0}, {21, 30, 0}, {71, 11, 1}},
                                                    {11, 1, 0},
                                                    0,
                                                    0,
                                                    0,
                                                    "   4 １一馬(22)   ( 0:00/00:00:00)\n",
                                                    "-2211UM\nT0\n"}),
                         [](const ::testing::TestParamInfo<MoveCase>& info) {
                           // Makes the case's name part of the test's name, so a failure shows
                           // which move it was; the names must therefore be unique and made of
                           // letters, digits or underscores.
                           return std::string(info.param.name);
                         });

// An ending after `plies` moves. The KIF text here leaves out the end's own move line, which the
// test puts together itself.
struct EndCase {
  RecordEnd end;
  int plies;
  const char* kif;  // after the end's move line
  const char* csa;
};

// The winner follows from the number of plies. Mate after 7 means sente moved last and wins, after
// 8 gote does. For a resignation or a foul the side to move loses: at 30 plies that is sente, so
// gote wins.
TEST(RecordEnd, WritesTheReason) {
  const EndCase cases[] = {
      {RecordEnd::checkmate, 7, "まで7手で先手の勝ち\n", "%TSUMI\n"},
      {RecordEnd::checkmate, 8, "まで8手で後手の勝ち\n", "%TSUMI\n"},
      {RecordEnd::perpetual_check, 30,
       "*perpetual check: every move left would complete one\nまで30手で後手の反則勝ち\n",
       "%ILLEGAL_MOVE\n'perpetual check: every move left would complete one\n"},
      {RecordEnd::sennichite, 12, "まで12手で千日手\n", "%SENNICHITE\n"},
      {RecordEnd::human_resigned, 0, "まで0手で後手の勝ち\n", "%TORYO\n"},
      {RecordEnd::engine_resigned, 5, "まで5手で先手の勝ち\n", "%TORYO\n"},
      {RecordEnd::engine_bad_answer, 0, "*the engine answered no legal move\nまで0手で後手の反則勝ち\n",
       "%ILLEGAL_MOVE\n'the engine answered no legal move\n"},
      {RecordEnd::input_ended, 2, "*the input ended\nまで2手で中断\n", "%CHUDAN\n'the input ended\n"},
      {RecordEnd::ply_limit, MAX_PLIES, "*the game stops at 3000 plies\nまで3000手で中断\n",
       "%CHUDAN\n'the game stops at 3000 plies\n"},
  };
  // Matched to `cases` by index, so a case added or moved there needs the same change here.
  const char* words[] = {"詰み", "詰み", "反則負け", "千日手", "投了", "投了", "反則負け", "中断", "中断"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const EndCase& c = cases[i];
    const std::string kif = driver::record_end(RecordFormat::kifu, c.end, c.plies, 3000, 61000);
    std::string number = std::to_string(c.plies + 1);
    // The number is right-aligned in four columns: after 7 plies it is 8 with three spaces in
    // front. The size test keeps the unsigned subtraction from wrapping if a number were longer
    // than four digits.
    number.insert(0, number.size() < 4 ? 4 - number.size() : 0, ' ');
    std::string word_line = number + " " + words[i];
    // Pads the word to 13 columns. Each of these characters takes three bytes in UTF-8 and two
    // columns on screen, so 詰み is 6 bytes, 2 characters and 4 columns, and gets 9 spaces; 反則負け
    // gets 5.
    word_line.append(13 - 2 * (std::strlen(words[i]) / 3), ' ');
    EXPECT_EQ(kif, word_line + "( 0:03/00:01:01)\n" + c.kif) << i;
    EXPECT_EQ(driver::record_end(RecordFormat::csa, c.end, c.plies, 3000, 61000), c.csa) << i;
  }
}

// Every character a KIF record can hold, in Shift_JIS as the system's own
// converter makes it.
TEST(RecordBytes, KifIsShiftJisAndTheOthersAreTheTextItself) {
  const std::string text =
      "１２３４５６７８９一二三四五六七八九歩香桂銀金角飛玉と成香成桂成銀馬龍同　打"
      "投了中断千日手詰み反則負け勝ち開始日時：手合割平手先手後手手数指手消費時間まで手での (77) Human\n";
  const std::string expected = shift_jis(text);
  // Stops here if the converter gave nothing, since the comparison below would then prove nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(driver::record_bytes(RecordFormat::kif, text), expected);
  EXPECT_EQ(driver::record_bytes(RecordFormat::kifu, text), text);
  EXPECT_EQ(driver::record_bytes(RecordFormat::csa, "+7776FU\n"), "+7776FU\n");
  // A character of none of the record's texts is one mark, never a broken pair.
  EXPECT_EQ(driver::record_bytes(RecordFormat::kif, "a\xe2\x98\x83z"), "a?z");
  // Every text the record writes converts in full.
  Board board;
  // Collects the header and an ending for each reason listed below. A character the record's own
  // conversion did not know would come out as a question mark and differ from the system
  // converter's bytes.
  std::string all = driver::record_header(RecordFormat::kif, start_time(), SENTE);
  for (const RecordEnd end : {RecordEnd::checkmate, RecordEnd::perpetual_check, RecordEnd::sennichite,
                              RecordEnd::human_resigned, RecordEnd::input_ended, RecordEnd::engine_resigned,
                              RecordEnd::engine_bad_answer, RecordEnd::ply_limit})
    all += driver::record_end(RecordFormat::kif, end, 3, 0, 0);
  EXPECT_EQ(driver::record_bytes(RecordFormat::kif, all), shift_jis(all));
}

TEST(RecordName, AFolderGetsTheStartTime) {
  EXPECT_EQ(driver::record_name_for(start_time()), "20270104-090507.kif");
}

// --- The file ----------------------------------------------------------------

fs::path new_folder() {
  // The random device is mixed with the clock, so that test processes running side by side are
  // unlikely to draw the same names.
  std::mt19937_64 random(
      std::random_device{}() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (;;) {
    const fs::path path =
        fs::temp_directory_path() / ("tavikorun-record-" + std::to_string(random() % 100000000));
    std::error_code error;
    // create_directory returns false without an error when the folder already exists, and then
    // another name is tried. On a real error the path is returned all the same, as repeating could
    // go on forever; the test then fails when it uses the folder.
    if (fs::create_directory(path, error) || error) return path;
  }
}

// A fresh folder for one test, removed with its contents at the end of the scope. Tests declare it
// before the record, so the record is destroyed first. Removal errors go into an error code
// because a destructor must not throw.
struct Folder {
  fs::path path = new_folder();
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// Reads in binary and drops a carriage return only when a line feed follows, so a lone one would
// still show up in a comparison. A file that cannot be opened reads as empty text.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string bytes = text.str();
  std::string lines;  // CR LF read as LF, as Windows writes text files
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) lines += bytes[i];
  return lines;
}

// Calls `open` with a scratch stream and returns what was written to it. Without a scratch file
// `open` is not called, and the returned mark matches no expected text, so the test fails instead
// of passing by accident.
template <typename Open>
std::string complaints_of(Open open) {
  std::FILE* out = scratch_file();
  if (out == nullptr) return "(no temporary file)";
  open(out);
  std::rewind(out);
  std::string text;
  // `c` is an int so that EOF stays distinct from every byte value.
  for (int c; (c = std::getc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  return text;
}

// Milliseconds, moved on by hand. The value outlives a test, so a test that passes fake_clock sets
// it before opening the record.
std::int64_t fake_now = 0;
std::int64_t fake_clock() { return fake_now; }

// The stream is captured as well as the pointer checked, because playing without a record must
// also be silent.
TEST(GameRecordFile, NoSettingNoRecordAndNothingSaid) {
  std::unique_ptr<driver::GameRecord> record;
  EXPECT_EQ(complaints_of([&](std::FILE* out) { record = driver::GameRecord::open(nullptr, SENTE, out); }),
            "");
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(complaints_of([&](std::FILE* out) { record = driver::GameRecord::open("", SENTE, out); }), "");
  EXPECT_EQ(record, nullptr);
}

// The times are 5500 and 2100 ms, each counted from the event before and cut to whole seconds,
// which gives T5 and T2. The last 3000 ms do not appear, as the CSA end line carries no time.
TEST(GameRecordFile, WritesEachMoveAsItIsPlayedWithItsTime) {
  Folder folder;
  const std::string path = (folder.path / "game.csa").string();
  fake_now = 1000;
  std::unique_ptr<driver::GameRecord> record;
  EXPECT_EQ(complaints_of([&](std::FILE* out) {
              record = driver::GameRecord::open(path.c_str(), SENTE, out, fake_clock);
            }),
            "");
  ASSERT_NE(record, nullptr);
  const std::string header = read_text(path);
  EXPECT_EQ(header.substr(0, 5), "V2.2\n");
  // The last six characters are the line feed before PI, then PI and + with their line feeds: the
  // even start position and sente to move.
  EXPECT_EQ(header.substr(header.size() - 6), "\nPI\n+\n");
  Board board;
  fake_now += 5500;
  record->played(board.position, 0, 61, 52, 0);
  // On the disk at once, before the game goes on.
  EXPECT_EQ(read_text(path), header + "+7776FU\nT5\n");
  // The move is made on the board only after it was recorded, since `played` gets the position
  // before the move.
  apply_move(board.position, 61, 52, SENTE, 0);
  fake_now += 2100;
  record->played(board.position, 1, 21, 30, 0);
  fake_now += 3000;
  record->ended(RecordEnd::human_resigned, 2);
  EXPECT_EQ(read_text(path), header + "+7776FU\nT5\n-3334FU\nT2\n%TORYO\n");
}

// Each side has its own total. Sente's moves of 30 and 45 seconds add up to 00:01:15 on the third
// line. Gote has 1 second, and the 4 seconds before the end count for gote as the side to move,
// giving 00:00:05.
TEST(GameRecordFile, KifTotalsEachSidesTime) {
  Folder folder;
  const std::string path = (folder.path / "game.kifu").string();
  fake_now = 0;
  // No stream is passed for complaints; a fresh, writable .kifu path gives nothing to report.
  auto record = driver::GameRecord::open(path.c_str(), GOTE, nullptr, fake_clock);
  ASSERT_NE(record, nullptr);
  Board board;
  const Move moves[] = {{61, 52, 0}, {21, 30, 0}, {71, 11, 1}};
  const std::int64_t times[] = {30000, 1000, 45000};
  for (int ply = 0; ply < 3; ++ply) {
    fake_now += times[ply];
    record->played(board.position, ply, moves[ply].from, moves[ply].to, moves[ply].promote);
    apply_move(board.position, moves[ply].from, moves[ply].to, ply & 1, moves[ply].promote);
  }
  fake_now += 4000;
  record->ended(RecordEnd::engine_bad_answer, 3);
  const std::string text = read_text(path);
  EXPECT_NE(text.find("先手：Tavikorun\n後手：Human\n"), std::string::npos) << text;
  EXPECT_NE(text.find("手数----指手---------消費時間--\n"
                      "   1 ７六歩(77)   ( 0:30/00:00:30)\n"
                      "   2 ３四歩(33)   ( 0:01/00:00:01)\n"
                      "   3 ２二角成(88) ( 0:45/00:01:15)\n"
                      "   4 反則負け     ( 0:04/00:00:05)\n"
                      "*the engine answered no legal move\n"
                      "まで3手で先手の反則勝ち\n"),
            std::string::npos)
      << text;
}

// With game.kif and game-2.kif both taken, the record has to go on to game-3.kif. The message
// gives the setting, the file chosen in its place and the reason, and both older files must keep
// their text.
TEST(GameRecordFile, AnExistingFileIsNeverOverwritten) {
  Folder folder;
  const fs::path first = folder.path / "game.kif";
  { std::ofstream(first) << "mine\n"; }
  { std::ofstream(folder.path / "game-2.kif") << "mine too\n"; }
  std::unique_ptr<driver::GameRecord> record;
  const std::string said = complaints_of(
      [&](std::FILE* out) { record = driver::GameRecord::open(first.string().c_str(), SENTE, out); });
  ASSERT_NE(record, nullptr);
  const fs::path third = folder.path / "game-3.kif";
  EXPECT_EQ(said, "tavikorun: TAVIKORUN_RECORD=" + first.string() + ": the record goes to " + third.string() +
                      " (" + first.string() + " exists)\n");
  EXPECT_EQ(read_text(first), "mine\n");
  EXPECT_EQ(read_text(folder.path / "game-2.kif"), "mine too\n");
  // The file holds Shift_JIS bytes, so the search uses a line of plain ASCII, which is the same in
  // both encodings.
  EXPECT_NE(read_text(third).find("\n#KIF version=2.0 encoding=Shift_JIS\n"), std::string::npos);
}

// No clock for the start time is given, so the name depends on when the test runs and only its
// shape can be checked, together with the message that names the file.
TEST(GameRecordFile, AFolderGetsAFileNamedAfterTheStart) {
  Folder folder;
  std::unique_ptr<driver::GameRecord> record;
  const std::string said = complaints_of(
      [&](std::FILE* out) { record = driver::GameRecord::open(folder.path.string().c_str(), SENTE, out); });
  ASSERT_NE(record, nullptr);
  // Lets go of the record before the folder is listed; the file must remain after it.
  record.reset();
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder.path)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  // Eight digits of date, a hyphen, six of time and the four characters of the ending make 19, so
  // the ending starts at 15 and the hyphen is at 8.
  const std::string name = files[0].filename().string();
  // YYYYMMDD-HHMMSS.kif
  ASSERT_EQ(name.size(), 19u) << name;
  EXPECT_EQ(name.substr(15), ".kif");
  EXPECT_EQ(name[8], '-');
  EXPECT_EQ(name.substr(0, 2), "20");
  EXPECT_EQ(said, "tavikorun: TAVIKORUN_RECORD=" + folder.path.string() + ": the record goes to " +
                      files[0].string() + "\n");
}

// Two settings that give no record: a path whose folder does not exist, and a name with an
// unsupported ending. Each must leave the pointer null and be explained in a single line.
TEST(GameRecordFile, WhatCannotBeWrittenIsNamedInOneLine) {
  Folder folder;
  const std::string missing = (folder.path / "no-such-folder" / "game.kif").string();
  const std::string text = (folder.path / "game.txt").string();
  const struct {
    std::string setting;
    // Only the start is compared, because the system's own error text follows the opening
    // parenthesis.
    std::string said;  // the start of the line
  } cases[] = {
      {missing, "tavikorun: TAVIKORUN_RECORD=" + missing + ": cannot write " + missing + " ("},
      {text, "tavikorun: TAVIKORUN_RECORD=" + text +
                 " names no .kif, .kifu or .csa file; the game is played without a record"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<driver::GameRecord> record;
    const std::string said = complaints_of(
        [&](std::FILE* out) { record = driver::GameRecord::open(c.setting.c_str(), SENTE, out); });
    EXPECT_EQ(record, nullptr) << c.setting;
    // Searching backwards from position 0 can only match at the very front, so this tests how the
    // line begins.
    EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
    // One line feed in all, and that one at the end, means exactly one complete line.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.back(), '\n');
  }
  // A refused setting leaves nothing behind: neither the .txt file nor the missing folder has been
  // created.
  EXPECT_FALSE(fs::exists(text));
  EXPECT_TRUE(fs::is_empty(folder.path));
}

}  // namespace
