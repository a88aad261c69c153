/*
 * Turns a game into KIF or CSA text and appends it to a newly created file while play goes on. The
 * free functions build the texts in UTF-8; GameRecord::write converts them with record_bytes and
 * flushes them. GameRecord::open picks a free name, creates the file and writes the header; after
 * that, played is called for each ply in order and ended once at the close. Both take their time
 * from turn_time, so a skipped or repeated call puts time on the wrong turn.
 */
#include "driver/record.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "driver/new_file.h"
#include "settings/setting.h"

namespace driver {
namespace {

// Every character of the KIF texts beyond ASCII, in UTF-8 and Shift_JIS.
struct Character {
  const char* utf8;
  unsigned char lead, trail;
};

// A character newly used in a KIF text needs a row here, or record_bytes writes a question mark
// for it in a .kif file.
constexpr Character kif_characters[] = {
    {"１", 0x82, 0x50}, {"２", 0x82, 0x51}, {"３", 0x82, 0x52}, {"４", 0x82, 0x53}, {"５", 0x82, 0x54},
    {"６", 0x82, 0x55}, {"７", 0x82, 0x56}, {"８", 0x82, 0x57}, {"９", 0x82, 0x58}, {"一", 0x88, 0xEA},
    {"二", 0x93, 0xF1}, {"三", 0x8E, 0x4F}, {"四", 0x8E, 0x6C}, {"五", 0x8C, 0xDC}, {"六", 0x98, 0x5A},
    {"七", 0x8E, 0xB5}, {"八", 0x94, 0xAA}, {"九", 0x8B, 0xE3}, {"歩", 0x95, 0xE0}, {"香", 0x8D, 0x81},
    {"桂", 0x8C, 0x6A}, {"銀", 0x8B, 0xE2}, {"金", 0x8B, 0xE0}, {"角", 0x8A, 0x70}, {"飛", 0x94, 0xF2},
    {"玉", 0x8B, 0xCA}, {"と", 0x82, 0xC6}, {"成", 0x90, 0xAC}, {"馬", 0x94, 0x6E}, {"龍", 0x97, 0xB4},
    {"同", 0x93, 0xAF}, {"　", 0x81, 0x40}, {"打", 0x91, 0xC5}, {"投", 0x93, 0x8A}, {"了", 0x97, 0xB9},
    {"中", 0x92, 0x86}, {"断", 0x92, 0x66}, {"千", 0x90, 0xE7}, {"日", 0x93, 0xFA}, {"手", 0x8E, 0xE8},
    {"詰", 0x8B, 0x6C}, {"み", 0x82, 0xDD}, {"反", 0x94, 0xBD}, {"則", 0x91, 0xA5}, {"負", 0x95, 0x89},
    {"け", 0x82, 0xAF}, {"勝", 0x8F, 0x9F}, {"ち", 0x82, 0xBF}, {"開", 0x8A, 0x4A}, {"始", 0x8E, 0x6E},
    {"時", 0x8E, 0x9E}, {"：", 0x81, 0x46}, {"合", 0x8D, 0x87}, {"割", 0x8A, 0x84}, {"平", 0x95, 0xBD},
    {"先", 0x90, 0xE6}, {"後", 0x8C, 0xE3}, {"数", 0x90, 0x94}, {"指", 0x8E, 0x77}, {"消", 0x8F, 0xC1},
    {"費", 0x94, 0xEF}, {"間", 0x8A, 0xD4}, {"ま", 0x82, 0xDC}, {"で", 0x82, 0xC5}, {"の", 0x82, 0xCC},
};

constexpr const char* kif_files[10] = {"", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
constexpr const char* kif_ranks[10] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
// By piece magnitude, as the piece stood before it moved.
constexpr const char* kif_pieces[16] = {"",   "歩", "香",   "桂",   "銀",   "金", "角", "飛",
                                        "玉", "と", "成香", "成桂", "成銀", "",   "馬", "龍"};
// Same order as kif_pieces, but looked up with the piece as it stands after the move: a promoting
// FU is written TO.
constexpr const char* csa_pieces[16] = {"",   "FU", "KY", "KE", "GI", "KI", "KA", "HI",
                                        "OU", "TO", "NY", "NK", "NG", "",   "UM", "RY"};

const char* side_name(int side) { return side == SENTE ? "先手" : "後手"; }

std::string two_digits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

std::string date_and_time(const std::tm& t) {
  return std::to_string(t.tm_year + 1900) + "/" + two_digits(t.tm_mon + 1) + "/" + two_digits(t.tm_mday) +
         " " + two_digits(t.tm_hour) + ":" + two_digits(t.tm_min) + ":" + two_digits(t.tm_sec);
}

// The columns a UTF-8 text takes in a KIF file: two for each character
// beyond ASCII (its Shift_JIS pair), one for each other.
int kif_columns(std::string_view text) {
  // Only the first byte of a UTF-8 character counts; continuation bytes (10xxxxxx) add nothing.
  // ７六歩(77) takes 3 * 2 + 4 = 10 columns.
  int columns = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      ++columns;
    else if ((byte & 0xC0) != 0x80)
      columns += 2;
  }
  return columns;
}

// "   1 ７六歩(77)   ( 0:16/00:00:16)": the number, the move padded to 13
// columns, this turn's minutes and seconds, and the side's total time.
std::string kif_line(int number, const std::string& move, std::int64_t ms, std::int64_t side_total_ms) {
  std::string line = std::to_string(number);
  // The test comes before the subtraction because size() is unsigned: a five-digit number would
  // otherwise wrap round to a huge count of spaces.
  line.insert(0, line.size() < 4 ? 4 - line.size() : 0, ' ');
  line += " " + move;
  line.append(static_cast<std::size_t>(std::max(1, 13 - kif_columns(move))), ' ');
  // Each figure is cut to whole seconds on its own, so the total can outrun the turns shown: two
  // turns of 1500 ms show 1 second each and a total of 3. A negative time counts as 0.
  const std::int64_t seconds = std::max<std::int64_t>(ms, 0) / 1000;
  const std::int64_t total = std::max<std::int64_t>(side_total_ms, 0) / 1000;
  std::string minutes = std::to_string(seconds / 60);
  if (minutes.size() < 2) minutes.insert(0, 1, ' ');
  line += "(" + minutes + ":" + two_digits(static_cast<int>(seconds % 60)) + "/" +
          two_digits(static_cast<int>(total / 3600 % 100)) + ":" +
          two_digits(static_cast<int>(total / 60 % 60)) + ":" + two_digits(static_cast<int>(total % 60)) +
          ")\n";
  return line;
}

// The file digit, then the rank digit, for squares 1..81: 61 gives 60 % 9 + 1 = 7 and 60 / 9 + 1 =
// 7, so 77.
std::string square_digits(int square) {
  return std::to_string((square - 1) % 9 + 1) + std::to_string((square - 1) / 9 + 1);
}

// A steady clock, so that setting the system time during a game cannot distort a turn.
std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::optional<RecordFormat> record_format_of(std::string_view path) {
  auto ends_with = [&](std::string_view ending) {
    return path.size() > ending.size() &&
           settings::same_word(path.substr(path.size() - ending.size()), ending);
  };
  if (ends_with(".kif")) return RecordFormat::kif;
  if (ends_with(".kifu")) return RecordFormat::kifu;
  if (ends_with(".csa")) return RecordFormat::csa;
  return std::nullopt;
}

std::string record_header(RecordFormat format, const std::tm& start, int human_side) {
  const char* sente = human_side == SENTE ? HUMAN_NAME : ENGINE_NAME;
  const char* gote = human_side == SENTE ? ENGINE_NAME : HUMAN_NAME;
  if (format == RecordFormat::csa) {
    // PI stands for the usual starting setup with no piece removed, and the lone + gives sente the
    // first move.
    return "V2.2\nN+" + std::string(sente) + "\nN-" + gote + "\n$START_TIME:" + date_and_time(start) +
           "\nPI\n+\n";
  }
  // Some readers take a .kif file for KIF, and not for the binary format of
  // that name, only when its first line names the format's own program.
  return std::string("# ---- Tavikorun game record (KIF, the Kifu for Windows format) ----\n") +
         "#KIF version=2.0 encoding=" + (format == RecordFormat::kif ? "Shift_JIS" : "UTF-8") +
         "\n開始日時：" + date_and_time(start) + "\n手合割：平手\n先手：" + sente + "\n後手：" + gote +
         "\n手数----指手---------消費時間--\n";
}

std::string record_move(RecordFormat format, const Position& before, int ply, int from, int to, int promote,
                        int previous_to, std::int64_t ms, std::int64_t side_total_ms) {
  const bool drop = from > DROP_BASE;
  // The piece is read from its source square, so `before` must not have the move made yet; one
  // side's pieces are negative there.
  const int piece = drop ? from - DROP_BASE : (before[from] < 0 ? -before[from] : before[from]);
  if (format == RecordFormat::csa) {
    const int after = promote != 0 && !drop ? piece + PROMOTION_STEP : piece;
    return std::string(1, (ply & 1) == SENTE ? '+' : '-') + (drop ? "00" : square_digits(from)) +
           square_digits(to) + csa_pieces[after & 15] + "\nT" +
           std::to_string(std::max<std::int64_t>(ms, 0) / 1000) + "\n";
  }
  std::string move = to == previous_to
                         ? std::string("同　")
                         : std::string(kif_files[(to - 1) % 9 + 1]) + kif_ranks[(to - 1) / 9 + 1];
  move += kif_pieces[piece & 15];
  if (drop)
    move += "打";
  else
    move += std::string(promote != 0 ? "成" : "") + "(" + square_digits(from) + ")";
  return kif_line(ply + 1, move, ms, side_total_ms);
}

std::string record_end(RecordFormat format, RecordEnd end, int plies, std::int64_t ms,
                       std::int64_t side_total_ms) {
  // In each decided ending the side to move loses: after 3 plies that is side 1, and side 0 wins.
  // The drawn and interrupted endings replace `result`, which leaves the winner out.
  const int loser = plies & 1;
  const char* winner = side_name(loser ^ 1);
  const char* csa = "";
  const char* kif = "";
  std::string note;  // a comment, where the end word does not say it all
  std::string result = std::string(winner) + "の勝ち";
  switch (end) {
    case RecordEnd::checkmate:
      csa = "%TSUMI", kif = "詰み";
      break;
    case RecordEnd::perpetual_check:
      csa = "%ILLEGAL_MOVE", kif = "反則負け", result = std::string(winner) + "の反則勝ち";
      note = "perpetual check: every move left would complete one";
      break;
    case RecordEnd::sennichite:
      csa = "%SENNICHITE", kif = "千日手", result = "千日手";
      break;
    case RecordEnd::human_resigned:
    case RecordEnd::engine_resigned:
      csa = "%TORYO", kif = "投了";
      break;
    case RecordEnd::engine_bad_answer:
      csa = "%ILLEGAL_MOVE", kif = "反則負け", result = std::string(winner) + "の反則勝ち";
      note = "the engine answered no legal move";
      break;
    case RecordEnd::input_ended:
      csa = "%CHUDAN", kif = "中断", result = "中断";
      note = "the input ended";
      break;
    case RecordEnd::ply_limit:
      csa = "%CHUDAN", kif = "中断", result = "中断";
      note = "the game stops at " + std::to_string(MAX_PLIES) + " plies";
      break;
  }
  // CSA gets no time for the end, so ms and side_total_ms serve KIF alone. There the end takes a
  // number of its own, plies + 1, while the closing sentence counts only the plies played.
  if (format == RecordFormat::csa) return std::string(csa) + "\n" + (note.empty() ? "" : "'" + note + "\n");
  return kif_line(plies + 1, kif, ms, side_total_ms) + (note.empty() ? "" : "*" + note + "\n") + "まで" +
         std::to_string(plies) + "手で" + result + "\n";
}

std::string record_bytes(RecordFormat format, std::string_view text) {
  if (format != RecordFormat::kif) return std::string(text);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out += text[i++];
      continue;
    }
    const Character* found = nullptr;
    // substr stops at the end of the text, so a character cut short there matches no row.
    for (const Character& c : kif_characters)
      if (text.substr(i, std::char_traits<char>::length(c.utf8)) == c.utf8) found = &c;
    if (found == nullptr) {  // none of the record's own: one mark for the whole character
      out += '?';
      for (++i; i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;) ++i;
      continue;
    }
    out += static_cast<char>(found->lead);
    out += static_cast<char>(found->trail);
    i += std::char_traits<char>::length(found->utf8);
  }
  return out;
}

std::string record_name_for(const std::tm& start) {
  return std::to_string(start.tm_year + 1900) + two_digits(start.tm_mon + 1) + two_digits(start.tm_mday) +
         "-" + two_digits(start.tm_hour) + two_digits(start.tm_min) + two_digits(start.tm_sec) + ".kif";
}

std::unique_ptr<GameRecord> GameRecord::open(const char* setting, int human_side, std::FILE* complaints,
                                             Clock clock) {
  if (!settings::given(setting)) return nullptr;
  const std::string asked = setting;
  const std::time_t now = std::time(nullptr);
  // localtime may return null; the zeroed time then names a folder's record 19000100-000000.kif.
  // Its result is shared storage, so it is copied at once.
  const std::tm* local = std::localtime(&now);
  const std::tm start = local != nullptr ? *local : std::tm{};

  std::string path = asked;
  std::error_code error;
  if (std::filesystem::is_directory(std::filesystem::path(asked), error))
    path = (std::filesystem::path(asked) / record_name_for(start)).string();
  // Settled before anything is created, so that a refused name leaves no empty file behind.
  const std::optional<RecordFormat> format = record_format_of(path);
  if (!format) {
    settings::report(complaints,
                     "TAVIKORUN_RECORD=" + asked +
                         " names no .kif, .kifu or .csa file; the game is played without a record");
    return nullptr;
  }
  // The first free name: game.kif, game-2.kif, game-3.kif, ...
  const std::size_t dot = path.rfind('.');
  std::FILE* file = nullptr;
  std::string name;
  for (int n = 1;; ++n) {
    // The accepted ending holds the last dot, so the number goes just before it: my.game.kif
    // becomes my.game-2.kif.
    name = n == 1 ? path : path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
    std::string why;
    // There is no separate test for existence: the creating call itself refuses a taken name, so
    // two programs starting together cannot get the same file.
    const NewFile made = create_new_file(name, file, why);
    if (made == NewFile::created) break;
    if (made == NewFile::failed || n == 9999) {
      settings::report(complaints, "TAVIKORUN_RECORD=" + asked + ": cannot write " + name + " (" +
                                       (made == NewFile::failed ? why : std::string("every name is taken")) +
                                       "); the game is played without a record");
      return nullptr;
    }
  }
  if (name != asked)
    settings::report(complaints, "TAVIKORUN_RECORD=" + asked + ": the record goes to " + name +
                                     (name != path ? " (" + path + " exists)" : std::string()));
  auto record = std::make_unique<GameRecord>(file, *format, human_side, clock, complaints);
  // If the header cannot be written, open still returns a record, one that has closed its file and
  // drops later text.
  record->header(start);
  return record;
}

// mark_ms_ starts the first turn by calling clock_, and members are initialised in the order of
// their declaration, so clock_ must stay declared before mark_ms_.
GameRecord::GameRecord(std::FILE* file, RecordFormat format, int human_side, Clock clock,
                       std::FILE* complaints)
    : file_(file),
      format_(format),
      human_side_(human_side),
      clock_(clock != nullptr ? clock : steady_ms),
      complaints_(complaints),
      mark_ms_(clock_()) {}

GameRecord::~GameRecord() {
  if (file_ != nullptr) std::fclose(file_);
}

void GameRecord::header(const std::tm& start) { write(record_header(format_, start, human_side_)); }

void GameRecord::played(const Position& before, int ply, int from, int to, int promote) {
  const std::int64_t ms = turn_time();
  totals_ms_[ply & 1] += ms;
  write(record_move(format_, before, ply, from, to, promote, previous_to_, ms, totals_ms_[ply & 1]));
  previous_to_ = to;
}

// The time since the last ply goes to the side to move, though it made no move. The file stays
// open until the destructor.
void GameRecord::ended(RecordEnd end, int plies) {
  const std::int64_t ms = turn_time();
  totals_ms_[plies & 1] += ms;
  write(record_end(format_, end, plies, ms, totals_ms_[plies & 1]));
}

// Reading the time also starts the next turn, so it is called just once per turn: with the mark at
// 1000 and the clock at 17500 it returns 16500, and a second call at once would return about 0.
std::int64_t GameRecord::turn_time() {
  const std::int64_t now = clock_();
  const std::int64_t ms = now - mark_ms_;
  mark_ms_ = now;
  return ms;
}

// Flushed at once, so that the file always holds the game so far.
void GameRecord::write(const std::string& text) {
  if (file_ == nullptr) return;
  const std::string bytes = record_bytes(format_, text);
  // A full disk may show only when the buffer is flushed, so both results count.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() && std::fflush(file_) == 0) return;
  settings::report(complaints_,
                   "TAVIKORUN_RECORD: the record cannot be written on; the game goes on without it");
  std::fclose(file_);
  // Null makes later calls return at the top, so the complaint appears once while the turns are
  // still timed.
  file_ = nullptr;
}

}  // namespace driver
