#include "usi/usi.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <istream>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/bench.h"
#include "engine/nnue/default_net.h"
#include "rules/legal.h"
#include "rules/notation.h"
#include "rules/perft.h"

namespace usi {

struct SearchThread {
  std::mutex out_lock;
  std::thread thread;
  engine::Engine engine;
  engine::Control control;
  // Settings sent during a search, applied by the search thread as it ends,
  // so that a new hash table is made while the opponent thinks rather than
  // inside the next go. Once `finished` is set (under the lock, as the
  // search thread takes what is deferred) nothing more is deferred: the
  // loop joins the thread and applies settings itself.
  std::mutex options_lock;
  std::optional<engine::Options> deferred;
  bool finished = false;
  bool deferred_refused = false;   // the search thread could not apply all it took
  std::atomic<bool> quiet{false};  // end without an answer (the game is over)
};

namespace {

using Args = std::span<const std::string_view>;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::vector<std::string_view> split(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

void info_string(Session& session, std::string_view text) {
  write_line(session, "info string " + std::string(text));
}

std::string usi_text(int from, int to, int promote) {
  char text[USI_MOVE_MAX];
  const int n = format_usi_move(from, to, promote, text);
  return std::string(text, static_cast<std::size_t>(n));
}

std::string usi_text(const engine::Move& m) { return usi_text(m.from, m.to, m.promote); }

// The rules replay the record from a process-wide origin; point it at this game.
void use_origin(const GameSetup& game) {
  std::memcpy(start_position, game.origin, sizeof(Position));
  start_ply = game.origin_ply;
}

struct MoveList {
  int from[MAX_MOVES];
  int to[MAX_MOVES];
  int promote[MAX_MOVES];
  int count = 0;
};

void gen_legal(GameSetup& game, MoveList& list) {
  use_origin(game);
  list.count = gen_legal_moves(game.record.data(), game.position, list.from, list.to, list.promote, game.ply);
}

// The whole text from the first to the last of `tokens`, which come from one line.
std::string_view joined(Args tokens) {
  if (tokens.empty()) return {};
  const char* begin = tokens.front().data();
  const char* end = tokens.back().data() + tokens.back().size();
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

// ---------------------------------------------------------------- numbers

enum class Number { ok, negative, too_large, bad };

// A whole number with an optional sign. Magnitudes above `max` are cut to it;
// a negative number is stored as it stands (cut at -max).
Number parse_number(std::string_view text, std::int64_t max, std::int64_t& value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return Number::bad;
  std::int64_t v = 0;
  bool over = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return Number::bad;
    if (!over) {
      v = v * 10 + (c - '0');
      if (v > max) over = true;
    }
  }
  if (over) v = max;
  value = negative ? -v : v;
  if (negative && v != 0) return Number::negative;
  return over ? Number::too_large : Number::ok;
}

// ---------------------------------------------------------------- options

struct OptionSpec {
  std::string_view name;
  int engine::Options::*field;  // null: USI_Ponder, a check kept in Settings
  int min;
  int max;
};

// The engine's own defaults are the options' defaults.
constexpr OptionSpec option_specs[] = {
    {"USI_Hash", &engine::Options::hash_mb, 1, 4096},
    {"USI_Ponder", nullptr, 0, 1},
    {"NetworkDelay", &engine::Options::network_delay_ms, 0, 10000},
    {"ResignScore", &engine::Options::resign_score_cp, -30000, 0},
    {"Threads", &engine::Options::threads, 1, engine::MAX_THREADS},
    {"MultiPV", &engine::Options::multipv, 1, engine::MAX_MULTIPV},
    {"SkillLevel", &engine::Options::skill_level, 0, engine::MAX_SKILL_LEVEL},
};

// The entering-king rules by the names GUIs and other engines give them.
struct RuleName {
  std::string_view name;
  engine::EnteringKingRule rule;
};
constexpr RuleName entering_king_rules[] = {
    {"NoEnteringKing", engine::EnteringKingRule::none},
    {"CSARule24", engine::EnteringKingRule::csa24},
    {"CSARule27", engine::EnteringKingRule::csa27},
};
constexpr std::string_view ENTERING_KING = "EnteringKingRule";
// A net file to evaluate with, the built-in net (engine::BUILT_IN_NET) or
// the classical evaluation ("classical", or empty: USI's "<empty>").
constexpr std::string_view EVAL_FILE = "EvalFile";

// How the info lines name the evaluation `eval_file` selects.
std::string evaluation_name(const std::string& eval_file) {
  if (eval_file.empty() || eval_file == engine::CLASSICAL) return "classical";
  if (eval_file == engine::BUILT_IN_NET) return "the built-in net " + std::string(engine::default_net_name());
  return eval_file;
}

// ---------------------------------------------------------------- go

constexpr std::string_view go_words[] = {"btime", "wtime", "binc", "winc",   "byoyomi",  "movetime",
                                         "depth", "nodes", "mate", "ponder", "infinite", "searchmoves"};

bool is_go_word(std::string_view word) {
  for (const std::string_view w : go_words)
    if (w == word) return true;
  return false;
}

// ---------------------------------------------------------------- the search thread

engine::Game engine_game(const GameSetup& setup) {
  engine::Game game;
  std::memcpy(game.start, setup.origin, sizeof(Position));
  game.start_ply = setup.origin_ply;
  for (int p = setup.origin_ply; p < setup.ply; ++p) {
    engine::Move m;
    decode_ply(setup.record.data(), p, m.from, m.to, m.promote);
    game.moves.push_back(m);
  }
  return game;
}

std::string info_line(const engine::Info& info) {
  std::ostringstream line;
  if (info.currmove.to != 0) {
    line << "info depth " << info.depth << " currmove " << usi_text(info.currmove) << " currmovenumber "
         << info.currmovenumber;
    return line.str();
  }
  line << "info depth " << info.depth << " seldepth " << info.seldepth;
  if (info.multipv > 0) line << " multipv " << info.multipv;
  if (info.mate_plies != 0) {
    line << " score mate " << info.mate_plies;
  } else {
    line << " score cp " << info.score_cp;
  }
  if (info.bound == engine::ScoreBound::lower) line << " lowerbound";
  if (info.bound == engine::ScoreBound::upper) line << " upperbound";
  line << " nodes " << info.nodes << " nps " << info.nps << " time " << info.time_ms << " hashfull "
       << info.hashfull;
  if (!info.pv.empty()) {
    line << " pv";
    for (const engine::Move& m : info.pv) line << ' ' << usi_text(m);
  }
  return line.str();
}

std::string bestmove_line(const engine::Result& result) {
  if (result.declare) return "bestmove win";
  if (result.resign || result.best.to == 0) return "bestmove resign";
  std::string line = "bestmove " + usi_text(result.best);
  if (result.has_ponder && result.ponder.to != 0) line += " ponder " + usi_text(result.ponder);
  return line;
}

std::string checkmate_line(const engine::MateResult& result) {
  switch (result.status) {
    case engine::MateStatus::mate: {
      std::string line = "checkmate";
      for (const engine::Move& m : result.line) line += ' ' + usi_text(m);
      return line;
    }
    case engine::MateStatus::no_mate:
      return "checkmate nomate";
    case engine::MateStatus::timeout:
      break;
  }
  return "checkmate timeout";
}

// Hands `options` to the idle engine; false, with the reason said, when the
// hash table of the new size or the threads cannot be had, or the net file
// is refused (the old table, thread count, or the evaluation in use, stays).
bool apply_options(Session& session, const engine::Options& options) {
  engine::Engine& engine = session.worker->engine;
  if (engine.set_options(options)) return true;
  if (engine.options().hash_mb != options.hash_mb)
    info_string(session, "USI_Hash: no memory for " + std::to_string(options.hash_mb) + " MB; the table stays at " +
                             std::to_string(engine.options().hash_mb) + " MB");
  if (engine.options().threads != options.threads)
    info_string(session, "Threads: " + engine.threads_error() + "; the count stays at " +
                             std::to_string(engine.options().threads));
  if (engine.options().eval_file != options.eval_file)
    info_string(session, "EvalFile: " + engine.eval_file_error() + "; evaluating as before (" +
                             evaluation_name(engine.options().eval_file) + ")");
  return false;
}

// The search thread's last step: takes the settings left by a setoption
// during the search and applies them. From here on the loop applies them.
void finish_search(Session& session) {
  SearchThread& w = *session.worker;
  std::optional<engine::Options> options;
  {
    const std::lock_guard<std::mutex> lock(w.options_lock);
    options.swap(w.deferred);
    w.finished = true;
  }
  if (options && !apply_options(session, *options)) w.deferred_refused = true;
}

// What the session holds as set goes back to what the engine kept of a refused setting.
void keep_engine_settings(Session& session) {
  session.settings.engine.hash_mb = session.worker->engine.options().hash_mb;
  session.settings.engine.threads = session.worker->engine.options().threads;
  session.settings.engine.eval_file = session.worker->engine.options().eval_file;
}

// Joins the search thread, which has ended or been told to.
void join_search(Session& session) {
  SearchThread& w = *session.worker;
  w.thread.join();
  if (w.deferred_refused) keep_engine_settings(session);
  w.deferred_refused = false;
}

// Ends a running search; its answer is printed unless `quiet`.
void stop_search(Session& session, bool quiet = false) {
  SearchThread& w = *session.worker;
  if (!w.thread.joinable()) return;
  if (quiet) w.quiet = true;
  w.control.ponder = false;
  w.control.stop = true;
  join_search(session);
}

// Hands the settings to the engine at once when no search is using its
// tables, or leaves them for the running search to apply as it ends. A
// search that has ended by itself uses the tables no more: its thread is
// joined and the settings are applied now.
void sync_settings(Session& session) {
  if (!session.settings_pending) return;
  session.settings_pending = false;
  SearchThread& w = *session.worker;
  if (w.thread.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(w.options_lock);
      if (!w.finished) {
        w.deferred = session.settings.engine;
        return;
      }
    }
    join_search(session);
  }
  if (!apply_options(session, session.settings.engine)) keep_engine_settings(session);
}

// Readies the worker for a new search thread.
void begin_search(SearchThread& w, bool ponder) {
  w.control.stop = false;
  w.control.ponder = ponder;
  w.quiet = false;
  w.finished = false;
}

void start_search(Session& session, const GoRequest& request) {
  stop_search(session);
  sync_settings(session);
  SearchThread& w = *session.worker;
  begin_search(w, request.ponder);
  w.thread = std::thread([&session, &w, request, game = engine_game(session.game)] {
    if (request.mate) {
      const engine::MateResult result = engine::mate_search(game, request.mate_ms, w.control);
      if (!w.quiet) write_line(session, checkmate_line(result));
      finish_search(session);
      return;
    }
    const engine::Result result =
        w.engine.search(game, request.limits, w.control, [&](const engine::Info& info) {
          if (!w.quiet) write_line(session, info_line(info));
        });
    if (!w.quiet) write_line(session, bestmove_line(result));
    finish_search(session);
  });
}

// Runs `task` on the search thread in place of a search: stop, gameover and
// quit reach it through the worker's control, isready is answered meanwhile.
void start_task(Session& session, std::function<void(SearchThread&)> task, bool ponder = false) {
  stop_search(session);
  sync_settings(session);
  SearchThread& w = *session.worker;
  begin_search(w, ponder);
  w.thread = std::thread([&session, &w, task = std::move(task)] {
    task(w);
    finish_search(session);
  });
}

// ---------------------------------------------------------------- handlers

bool cmd_usi(Session& session, Args) {
  std::string text = "id name Tavikorun " + std::string(VERSION) + "\nid author Tavikorun developers\n";
  for (const std::string& line : option_lines()) text += line + '\n';
  write_line(session, text + "usiok");
  return true;
}

bool cmd_isready(Session& session, Args) {
  sync_settings(session);  // the hash table is allocated here, not in the first go
  write_line(session, "readyok");
  return true;
}

bool cmd_setoption(Session& session, Args args) {
  const std::string error = apply_setoption(joined(args), session.settings);
  if (!error.empty()) {
    info_string(session, "setoption: " + error);
    return true;
  }
  session.settings_pending = true;
  sync_settings(session);  // at once, or when the running search is over
  return true;
}

bool cmd_usinewgame(Session& session, Args) {
  stop_search(session);
  sync_settings(session);
  session.worker->engine.new_game();
  return true;
}

bool cmd_stop(Session& session, Args) {
  stop_search(session);
  return true;
}

bool cmd_ponderhit(Session& session, Args) {
  session.worker->control.ponder = false;
  return true;
}

bool cmd_gameover(Session& session, Args) {
  stop_search(session, true);
  return true;
}

bool cmd_quit(Session& session, Args) {
  stop_search(session);
  return false;
}

// position startpos [moves ...] | position sfen <sfen> [moves ...]. Builds the
// new game aside and takes it only when every part of the command is good.
bool set_position(Session& session, Args args) {
  stop_search(session);
  GameSetup next;
  std::size_t i = 0;
  if (!args.empty() && args[0] == "startpos") {
    i = 1;
  } else if (!args.empty() && args[0] == "sfen") {
    i = 1;
    while (i < args.size() && args[i] != "moves") ++i;
    if (i == 1) {
      info_string(session, "position rejected: sfen needs a position");
      return false;
    }
    int side = 0;
    int move_number = 0;
    const ParseStatus status = parse_sfen(joined(args.subspan(1, i - 1)), next.origin, side, move_number);
    if (status != PARSE_OK) {
      info_string(session, std::string("position rejected: bad sfen: ") + parse_status_text(status));
      return false;
    }
    next.origin_ply = side;
    next.origin_move_number = move_number;
    next.ply = side;
    std::memcpy(next.position, next.origin, sizeof(Position));
  } else {
    info_string(session, "position rejected: expected startpos or sfen");
    return false;
  }
  if (i < args.size() && args[i] != "moves") {
    info_string(session, "position rejected: unexpected '" + std::string(args[i]) + "'");
    return false;
  }

  MoveList list;
  for (std::size_t m = i + 1; m < args.size(); ++m) {
    const std::string which = "move " + std::to_string(m - i) + " (" + std::string(args[m]) + ")";
    if (next.ply >= MAX_PLIES) {
      info_string(session, "position rejected: " + which + ": the game would pass " +
                               std::to_string(MAX_PLIES) + " plies");
      use_origin(session.game);
      return false;
    }
    gen_legal(next, list);
    ParseStatus status = PARSE_OK;
    const int index = find_usi_move(args[m], list.from, list.to, list.promote, list.count, status);
    if (index < 0) {
      info_string(session, "position rejected: " + which + ": " + parse_status_text(status));
      use_origin(session.game);
      return false;
    }
    apply_move(next.position, list.from[index], list.to[index], next.ply & 1, list.promote[index]);
    record_ply(next.record.data(), next.ply, list.from[index], list.to[index], list.promote[index]);
    ++next.ply;
  }
  session.game = next;
  use_origin(session.game);
  return true;
}

// A refused position leaves the previous one in place (for d), but it is not
// the GUI's game: until a position is taken, go has nothing to search.
bool cmd_position(Session& session, Args args) {
  session.position_refused = !set_position(session, args);
  return true;
}

// go perft N: the legal move tree N plies deep, split by root move.
// The count of `depth` plies below `position`, split over the moves of the
// upper plies so that `stop` is looked at between counts of a few plies each
// (a count of four plies takes a second or so in the bushiest positions).
// Returns nothing useful once stopped.
std::uint64_t stoppable_perft(Position& position, std::uint8_t* record, int ply, int depth,
                              const std::atomic<bool>& stop);

// The count of `depth` plies below `position`, handing each legal move and
// the count below it to `counted` as it goes.
template <class Counted>
std::uint64_t perft_by_move(Position& position, std::uint8_t* record, int ply, int depth,
                            const std::atomic<bool>& stop, Counted&& counted) {
  MoveList list;
  list.count = gen_legal_moves(record, position, list.from, list.to, list.promote, ply);
  std::uint64_t total = 0;
  for (int i = 0; i < list.count && !stop.load(); ++i) {
    Position child;
    std::memcpy(child, position, sizeof(Position));
    apply_move(child, list.from[i], list.to[i], ply & 1, list.promote[i]);
    record_ply(record, ply, list.from[i], list.to[i], list.promote[i]);
    const std::uint64_t nodes = stoppable_perft(child, record, ply + 1, depth - 1, stop);
    counted(list.from[i], list.to[i], list.promote[i], nodes);
    total += nodes;
  }
  record_ply(record, ply, 0, 0, 0);  // the terminator back at the end of the record
  return total;
}

std::uint64_t stoppable_perft(Position& position, std::uint8_t* record, int ply, int depth,
                              const std::atomic<bool>& stop) {
  constexpr int UNIT = 4;
  if (depth <= UNIT) return perft(position, record, ply, depth);
  return perft_by_move(position, record, ply, depth, stop, [](int, int, int, std::uint64_t) {});
}

// go perft N: the legal move tree N plies deep, split by root move. It runs on
// the search thread, so stop, isready and quit are answered meanwhile; a
// stopped count prints no total.
bool cmd_perft(Session& session, Args args) {
  std::int64_t depth = 0;
  if (args.size() != 1 || parse_number(args[0], 1000, depth) != Number::ok || depth <= 0 ||
      args[0][0] == '+') {
    info_string(session, "go perft needs a positive whole number of plies");
    return true;
  }
  const GameSetup& game = session.game;
  if (depth > PERFT_MAX_DEPTH || game.ply + depth > MAX_PLIES) {
    info_string(session, "go perft: depth " + std::to_string(depth) + " is too deep here");
    return true;
  }
  start_task(session, [&session, game, depth](SearchThread& w) {
    use_origin(game);
    // The count writes plies past the current one; the game's record stays as it is.
    GameSetup scratch = game;
    std::string text;
    const std::uint64_t total =
        perft_by_move(scratch.position, scratch.record.data(), game.ply, static_cast<int>(depth), w.control.stop,
                      [&text](int from, int to, int promote, std::uint64_t nodes) {
                        text += usi_text(from, to, promote) + ": " + std::to_string(nodes) + '\n';
                      });
    if (w.quiet) return;
    if (w.control.stop.load())
      info_string(session, "go perft stopped");
    else
      write_line(session, text + "\nNodes searched: " + std::to_string(total));
  });
  return true;
}

bool cmd_go(Session& session, Args args) {
  // The move's time runs from here: ending the previous search and any
  // settings it leaves to apply are charged to it.
  const auto received = std::chrono::steady_clock::now();
  stop_search(session);
  if (session.position_refused) {
    const bool mate = !args.empty() && args[0] == "mate";
    info_string(session, "go: the last position command was refused; there is no position to search");
    if (!args.empty() && args[0] == "perft") return true;
    std::vector<std::string> ignored;
    const GoRequest request = mate ? GoRequest{} : parse_go(joined(args), ignored);
    if (!request.limits.infinite && !request.ponder) {
      write_line(session, mate ? "checkmate nomate" : "bestmove resign");
      return true;
    }
    // Even with nothing to search, the answer waits for stop (or ponderhit), as the GUI expects.
    const bool infinite = request.limits.infinite;
    start_task(
        session,
        [&session, infinite](SearchThread& w) {
          while ((infinite || w.control.ponder.load()) && !w.control.stop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          if (!w.quiet) write_line(session, "bestmove resign");
        },
        request.ponder);
    return true;
  }
  if (!args.empty() && args[0] == "perft") return cmd_perft(session, args.subspan(1));
  std::vector<std::string> errors;
  GoRequest request = parse_go(joined(args), errors);
  request.limits.received = received;
  for (const std::string& error : errors) info_string(session, "go: " + error);
  start_search(session, request);
  return true;
}

bool cmd_bench(Session& session, Args args) {
  engine::BenchSettings settings;
  const std::string error = parse_bench(joined(args), settings);
  if (!error.empty()) {
    info_string(session, error);
    return true;
  }
  stop_search(session);
  // On the search thread, as a search: stop ends it (with what it counted so far).
  start_task(session, [&session, settings](SearchThread& w) {
    std::ostringstream text;
    const engine::BenchResult result = engine::run_bench(settings, text, w.control);
    if (!result.error.empty()) {  // a line of the protocol's, as other refusals are
      if (!w.quiet) info_string(session, "bench: " + result.error);
      return;
    }
    std::string lines = text.str();
    if (!lines.empty() && lines.back() == '\n') lines.pop_back();
    if (!w.quiet) write_line(session, lines);
  });
  return true;
}

bool cmd_d(Session& session, Args) {
  std::string text = board_text(session.game);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  write_line(session, text);
  return true;
}

// A handler gets the tokens after the command's name and returns false only to end the loop.
struct Command {
  std::string_view name;
  bool (*handle)(Session&, Args);
};

constexpr Command commands[] = {
    {"usi", cmd_usi},
    {"isready", cmd_isready},
    {"setoption", cmd_setoption},
    {"usinewgame", cmd_usinewgame},
    {"position", cmd_position},
    {"go", cmd_go},
    {"stop", cmd_stop},
    {"ponderhit", cmd_ponderhit},
    {"gameover", cmd_gameover},
    {"quit", cmd_quit},
    {"bench", cmd_bench},
    {"d", cmd_d},
};

const char piece_letters[] = " PLNSGBRK";

}  // namespace

// ---------------------------------------------------------------- public face

GameSetup::GameSetup() {
  std::memcpy(origin, initial_position, sizeof(Position));
  std::memcpy(position, initial_position, sizeof(Position));
}

GoRequest parse_go(std::string_view text, std::vector<std::string>& errors) {
  GoRequest request;
  engine::Limits& limits = request.limits;
  const std::vector<std::string_view> args = split(text);
  bool bad_time = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view word = args[i];
    const bool has_value = i + 1 < args.size() && !is_go_word(args[i + 1]);
    const std::string name(word);
    if (word == "infinite") {
      limits.infinite = true;
    } else if (word == "ponder") {
      request.ponder = true;
    } else if (word == "searchmoves") {
      errors.push_back("searchmoves is not supported; all moves are searched");
      while (i + 1 < args.size() && !is_go_word(args[i + 1])) ++i;
    } else if (word == "mate") {
      request.mate = true;
      request.mate_ms = -1;
      if (i + 1 < args.size() && args[i + 1] == "infinite") {
        ++i;
      } else if (has_value) {
        const std::string_view value = args[++i];
        std::int64_t ms = 0;
        const Number n = parse_number(value, MAX_TIME_MS, ms);
        if (n == Number::bad || n == Number::negative) ms = 0;
        if (n == Number::bad)
          errors.push_back("mate " + std::string(value) + " is not a time in ms; taken as 0");
        if (n == Number::negative)
          errors.push_back("mate " + std::string(value) + " is negative; taken as 0");
        if (n == Number::too_large)
          errors.push_back("mate " + std::string(value) + " is too large; searching until stop");
        request.mate_ms = n == Number::too_large ? -1 : ms;
      }
    } else if (word == "depth" || word == "nodes") {
      const std::int64_t max = word == "depth" ? 1000 : std::int64_t{1'000'000'000'000'000};
      std::int64_t v = 1;
      if (!has_value) {
        errors.push_back(name + " needs a value; taken as 1");
      } else {
        const std::string_view value = args[++i];
        const Number n = parse_number(value, max, v);
        if (n == Number::too_large)
          errors.push_back(name + " " + std::string(value) + " is too large; taken as " +
                           std::to_string(max));
        if (n == Number::bad || n == Number::negative || (n == Number::ok && v == 0)) {
          errors.push_back(name + " " + std::string(value) + " is not a positive number; taken as 1");
          v = 1;
        }
      }
      if (word == "depth")
        limits.depth = static_cast<int>(v);
      else
        limits.nodes = v;
    } else if (is_go_word(word)) {  // a time in ms
      std::int64_t ms = 0;
      if (!has_value) {
        bad_time = true;
        errors.push_back(name + " needs a value; taken as 0");
      } else {
        const std::string_view value = args[++i];
        const Number n = parse_number(value, MAX_TIME_MS, ms);
        if (n == Number::bad || n == Number::negative) ms = 0;
        bad_time = bad_time || n == Number::bad || n == Number::negative;
        if (n == Number::bad)
          errors.push_back(name + " " + std::string(value) + " is not a time in ms; taken as 0");
        if (n == Number::negative)
          errors.push_back(name + " " + std::string(value) + " is negative; taken as 0");
        if (n == Number::too_large)
          errors.push_back(name + " " + std::string(value) + " is too large; taken as " +
                           std::to_string(MAX_TIME_MS));
      }
      if (word == "btime") limits.time_left_ms[SENTE] = ms;
      if (word == "wtime") limits.time_left_ms[GOTE] = ms;
      if (word == "binc") limits.increment_ms[SENTE] = ms;
      if (word == "winc") limits.increment_ms[GOTE] = ms;
      if (word == "byoyomi") limits.byoyomi_ms = ms;
      if (word == "movetime") limits.movetime_ms = std::max<std::int64_t>(ms, 1);  // 0: as short as can be
    } else {
      errors.push_back("unknown word '" + name + "' ignored");
    }
  }
  // An unreadable or negative clock must not leave the search without an end: no time left.
  if (bad_time) {
    for (std::int64_t& left : limits.time_left_ms) left = std::max<std::int64_t>(left, 0);
  }
  return request;
}

std::string apply_setoption(std::string_view text, Settings& settings) {
  const std::vector<std::string_view> args = split(text);
  if (args.empty() || args[0] != "name") return "expected 'name <id> [value <x>]'";
  std::size_t v = 1;
  while (v < args.size() && args[v] != "value") ++v;
  const std::string_view name = joined(Args(args).subspan(1, v - 1));
  const std::string_view value = v < args.size() ? joined(Args(args).subspan(v + 1)) : std::string_view();
  if (name.empty()) return "expected an option name";
  if (name == EVAL_FILE) {
    settings.engine.eval_file = value == "<empty>" ? std::string() : std::string(value);
    return {};
  }
  if (name == ENTERING_KING) {
    for (const RuleName& rule : entering_king_rules)
      if (rule.name == value) {
        settings.engine.entering_king = rule.rule;
        return {};
      }
    std::string choices;
    for (const RuleName& rule : entering_king_rules) choices += (choices.empty() ? "" : ", ") + std::string(rule.name);
    return std::string(name) + ": '" + std::string(value) + "' is not one of " + choices;
  }
  for (const OptionSpec& option : option_specs) {
    if (option.name != name) continue;
    const std::string label = std::string(name) + ": ";
    if (value.empty()) return label + "needs a value";
    if (option.field == nullptr) {
      if (value != "true" && value != "false")
        return label + "'" + std::string(value) + "' is not true or false";
      settings.ponder = value == "true";
      return {};
    }
    std::int64_t number = 0;
    const Number n = parse_number(value, std::int64_t{1} << 40, number);  // negatives are checked against min
    if (n == Number::bad) return label + "'" + std::string(value) + "' is not a whole number";
    if (n == Number::too_large || number < option.min || number > option.max)
      return label + std::string(value) + " is outside " + std::to_string(option.min) + ".." +
             std::to_string(option.max);
    settings.engine.*option.field = static_cast<int>(number);
    return {};
  }
  return "unknown option '" + std::string(name) + "'";
}

std::vector<std::string> option_lines() {
  const engine::Options defaults;
  std::vector<std::string> lines;
  for (const OptionSpec& option : option_specs) {
    std::string line = "option name " + std::string(option.name);
    if (option.field == nullptr) {
      line += " type check default false";
    } else {
      line += " type spin default " + std::to_string(defaults.*option.field) + " min " +
              std::to_string(option.min) + " max " + std::to_string(option.max);
    }
    lines.push_back(line);
  }
  std::string line = "option name " + std::string(ENTERING_KING) + " type combo default ";
  for (const RuleName& rule : entering_king_rules)
    if (rule.rule == defaults.entering_king) line += rule.name;
  for (const RuleName& rule : entering_king_rules) line += " var " + std::string(rule.name);
  lines.push_back(line);
  lines.push_back("option name " + std::string(EVAL_FILE) + " type filename default " +
                  (defaults.eval_file.empty() ? std::string("<empty>") : defaults.eval_file));
  return lines;
}

std::string board_text(const GameSetup& game) {
  auto hand = [&](int base, bool upper) {
    std::string text;
    for (int kind = HI; kind >= FU; --kind) {
      const int count = game.position[base + kind];
      if (count <= 0) continue;
      if (count > 1) text += std::to_string(count);
      const char letter = piece_letters[kind];
      text += upper ? letter : static_cast<char>(letter - 'A' + 'a');
    }
    return text.empty() ? std::string("-") : text;
  };
  std::string text = "gote hand: " + hand(GOTE_HAND, false) + "\n";
  text += "  9  8  7  6  5  4  3  2  1\n";
  for (int rank = 1; rank <= 9; ++rank) {
    for (int file = 9; file >= 1; --file) {
      const int piece = game.position[file + 9 * (rank - 1)];
      const int magnitude = piece < 0 ? -piece : piece;
      if (magnitude == 0 || magnitude > RY || magnitude == 13) {
        text += "  .";
        continue;
      }
      const char letter = piece_letters[magnitude > OU ? magnitude - PROMOTION_STEP : magnitude];
      text += magnitude > OU ? " +" : "  ";
      text += piece > 0 ? letter : static_cast<char>(letter - 'A' + 'a');
    }
    text += "  ";
    text += static_cast<char>('a' + rank - 1);
    text += '\n';
  }
  text += "sente hand: " + hand(SENTE_HAND, true) + "\n";
  const int side = game.ply & 1;
  text += std::string("side to move: ") + (side == SENTE ? "sente" : "gote") + "\n";
  // Counted in 64 bits, as the SFEN's number may already be the largest int.
  // The SFEN writer and parser take an int, so the count stops there: past it,
  // the largest int is shown, and the line stays an SFEN that `position` takes.
  const long long played = game.ply - game.origin_ply;
  const long long move_number = game.origin_move_number + played;
  char sfen[SFEN_MAX];
  format_sfen(game.position, side, static_cast<int>(std::min(move_number, 0x7fffffffLL)), sfen);
  text += std::string("sfen ") + sfen + "\n";
  return text;
}

Session::Session(std::ostream& output) : out(output), worker(std::make_unique<SearchThread>()) {}

Session::~Session() { stop_search(*this); }

void write_line(Session& session, std::string_view text) {
  const std::lock_guard<std::mutex> lock(session.worker->out_lock);
  session.out << text << '\n';
  session.out.flush();
}

const engine::Options& engine_options(Session& session) { return session.worker->engine.options(); }

void wait_for_search(Session& session) {
  if (!session.worker->thread.joinable()) return;
  join_search(session);
}

bool handle_line(Session& session, std::string_view line) {
  const std::vector<std::string_view> tokens = split(line);
  if (tokens.empty()) return true;
  for (const Command& command : commands) {
    if (command.name == tokens[0]) return command.handle(session, Args(tokens).subspan(1));
  }
  return true;  // unknown commands are ignored, as USI asks
}

void run(std::istream& in, std::ostream& out) {
  Session session(out);
  std::string line;
  while (std::getline(in, line)) {
    if (!handle_line(session, line)) return;
  }
  // Nobody is left to read a later answer: any search is stopped and answers now.
  stop_search(session);
}

std::string parse_bench(std::string_view text, engine::BenchSettings& settings) {
  const std::string usage = "bench [depth 1-" + std::to_string(BENCH_MAX_DEPTH) + "] [threads 1-" +
                            std::to_string(engine::MAX_THREADS) + "] [movetime ms] [evalfile path]";
  const std::vector<std::string_view> args = split(text);
  settings = engine::BenchSettings{};
  settings.depth = BENCH_DEFAULT_DEPTH;
  std::size_t i = 0;
  std::int64_t value = 0;
  auto whole = [&](std::string_view word, std::int64_t max) {
    return parse_number(word, max, value) == Number::ok && value >= 1 && word[0] != '+';
  };
  if (i < args.size() && args[i] != "threads" && args[i] != "movetime" && args[i] != "evalfile") {
    if (!whole(args[i], BENCH_MAX_DEPTH)) return usage;
    settings.depth = static_cast<int>(value);
    ++i;
  }
  for (; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return usage;
    if (args[i] == "threads" && whole(args[i + 1], engine::MAX_THREADS)) {
      settings.threads = static_cast<int>(value);
    } else if (args[i] == "movetime" && whole(args[i + 1], MAX_TIME_MS)) {
      settings.movetime_ms = value;
    } else if (args[i] == "evalfile") {
      settings.eval_file = std::string(args[i + 1]);
    } else {
      return usage;
    }
  }
  return {};
}

void bench(std::ostream& out, const engine::BenchSettings& settings) {
  engine::Control control;
  engine::run_bench(settings, out, control);
}

}  // namespace usi
