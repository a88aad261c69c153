#include "usi/usi.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <istream>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/bench.h"
#include "rules/legal.h"
#include "rules/notation.h"
#include "rules/perft.h"
#include "usi/bench_command.h"
#include "usi/diagram.h"
#include "usi/go.h"
#include "usi/text.h"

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

void info_string(Session& session, std::string_view text) {
  write_line(session, "info string " + std::string(text));
}

std::string move_text(const engine::Move& m) { return usi_text(m.from, m.to, m.promote); }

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
    line << "info depth " << info.depth << " currmove " << move_text(info.currmove) << " currmovenumber "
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
    for (const engine::Move& m : info.pv) line << ' ' << move_text(m);
  }
  return line.str();
}

std::string bestmove_line(const engine::Result& result) {
  if (result.declare) return "bestmove win";
  if (result.resign || result.best.to == 0) return "bestmove resign";
  std::string line = "bestmove " + move_text(result.best);
  if (result.has_ponder && result.ponder.to != 0) line += " ponder " + move_text(result.ponder);
  return line;
}

std::string checkmate_line(const engine::MateResult& result) {
  switch (result.status) {
    case engine::MateStatus::mate: {
      std::string line = "checkmate";
      for (const engine::Move& m : result.line) line += ' ' + move_text(m);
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

  LegalMoves list;
  for (std::size_t m = i + 1; m < args.size(); ++m) {
    const std::string which = "move " + std::to_string(m - i) + " (" + std::string(args[m]) + ")";
    if (next.ply >= MAX_PLIES) {
      info_string(session, "position rejected: " + which + ": the game would pass " +
                               std::to_string(MAX_PLIES) + " plies");
      return false;
    }
    legal_moves(next, list);
    ParseStatus status = PARSE_OK;
    const int index = find_usi_move(args[m], list.from, list.to, list.promote, list.count, status);
    if (index < 0) {
      info_string(session, "position rejected: " + which + ": " + parse_status_text(status));
      return false;
    }
    apply_move(next.position, list.from[index], list.to[index], next.ply & 1, list.promote[index]);
    record_ply(next.record.data(), next.ply, list.from[index], list.to[index], list.promote[index]);
    ++next.ply;
  }
  session.game = next;
  return true;
}

// A refused position leaves the previous one in place (for d), but it is not
// the GUI's game: until a position is taken, go has nothing to search.
bool cmd_position(Session& session, Args args) {
  session.position_refused = !set_position(session, args);
  return true;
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
    // The count writes plies past the current one; the game's record stays as it is.
    struct Count {
      GameSetup scratch;
      int depth = 0;
      const std::atomic<bool>* stop = nullptr;
      LegalMoves moves;
      std::uint64_t nodes[MAX_MOVES] = {};
      std::uint64_t total = 0;
    };
    const auto count = std::make_unique<Count>();
    count->scratch = game;
    count->depth = static_cast<int>(depth);
    count->stop = &w.control.stop;
    with_replay_origin(
        game.origin, game.origin_ply,
        [](void* context) {
          Count& c = *static_cast<Count*>(context);
          c.total = perft_by_move(c.scratch.position, c.scratch.record.data(), c.scratch.ply, c.depth, *c.stop,
                                  c.moves, c.nodes);
        },
        count.get());
    if (w.quiet) return;
    if (w.control.stop.load()) {
      info_string(session, "go perft stopped");
      return;
    }
    std::string text;
    for (int i = 0; i < count->moves.count; ++i)
      text += usi_text(count->moves.from[i], count->moves.to[i], count->moves.promote[i]) + ": " +
              std::to_string(count->nodes[i]) + '\n';
    write_line(session, text + "\nNodes searched: " + std::to_string(count->total));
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

}  // namespace

// ---------------------------------------------------------------- public face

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

}  // namespace usi
