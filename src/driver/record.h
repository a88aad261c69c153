// The game record that TAVIKORUN_RECORD asks for, written as the game goes.
//
// The format follows the file's name: .kif is KIF in Shift_JIS, .kifu KIF in
// UTF-8, .csa CSA (V2.2). The header (start date and time, the players, no
// handicap) is written when the game starts; each move is appended and flushed
// as it is played, with the time it took; the end is written with its reason.
// So a reader following the file sees the game, and a killed program loses
// nothing already played. An existing file is never overwritten.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rules/position.h"

namespace driver {

enum class RecordFormat { kif, kifu, csa };

// The format a file name asks for by its ending (.kif, .kifu or .csa, in any
// case); none otherwise.
std::optional<RecordFormat> record_format_of(std::string_view path);

// Why the game ended, as the record says it.
enum class RecordEnd {
  checkmate,          // the side to move had no legal move
  perpetual_check,    // the side to move had only checks that complete a perpetual check
  sennichite,         // the position stood for the fourth time
  human_resigned,     // the resign word
  input_ended,        // standard input ended on the human's turn
  engine_resigned,    // sikou returned 0
  engine_bad_answer,  // the engine answered something that is no legal move
  ply_limit,          // MAX_PLIES plies were played
};

// The players' names in the record.
inline constexpr const char* HUMAN_NAME = "Human";
inline constexpr const char* ENGINE_NAME = "Tavikorun";

// The record's texts, in UTF-8 for KIF (record_bytes makes the file's bytes).
// The header of a game started at `start` (local time).
std::string record_header(RecordFormat format, const std::tm& start, int human_side);
// The lines of ply `ply`, played from `before` (the mover is ply & 1);
// `previous_to` is the destination of the ply before (0 for none); `ms` its
// time, `side_total_ms` the mover's time so far, this ply included.
std::string record_move(RecordFormat format, const Position& before, int ply, int from, int to, int promote,
                        int previous_to, std::int64_t ms, std::int64_t side_total_ms);
// The lines that end a game of `plies` plies (the side to move is plies & 1),
// with the time the side to move spent on its last turn.
std::string record_end(RecordFormat format, RecordEnd end, int plies, std::int64_t ms,
                       std::int64_t side_total_ms);
// The bytes of a text in the file: Shift_JIS for .kif, else the text itself.
std::string record_bytes(RecordFormat format, std::string_view text);

// The file name a folder's record gets: the start time, e.g. 20270104-131323.kif.
std::string record_name_for(const std::tm& start);

// A record being written. Each turn's time is counted from the end of the
// turn before (the start for the first).
class GameRecord {
 public:
  using Clock = std::int64_t (*)();  // milliseconds on a steady clock

  // The record that `setting` (TAVIKORUN_RECORD) names, its header written;
  // none when the setting is unset or empty, or when no file can be written,
  // which is named in one line on `complaints`. A name that is taken gives
  // way to the first free one (game-2.kif, ...), named on `complaints`.
  static std::unique_ptr<GameRecord> open(const char* setting, int human_side, std::FILE* complaints,
                                          Clock clock = nullptr);

  GameRecord(std::FILE* file, RecordFormat format, int human_side, Clock clock, std::FILE* complaints);
  ~GameRecord();
  GameRecord(const GameRecord&) = delete;
  GameRecord& operator=(const GameRecord&) = delete;

  void header(const std::tm& start);
  // The move of ply `ply`, about to be played from `before`.
  void played(const Position& before, int ply, int from, int to, int promote);
  // The game ended after `plies` plies.
  void ended(RecordEnd end, int plies);

 private:
  std::int64_t turn_time();
  void write(const std::string& text);

  std::FILE* file_;
  RecordFormat format_;
  int human_side_;
  Clock clock_;
  std::FILE* complaints_;
  std::int64_t mark_ms_;
  std::int64_t totals_ms_[2] = {0, 0};
  int previous_to_ = 0;
};

}  // namespace driver
