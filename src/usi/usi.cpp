#include "usi/usi.h"

#include <cstring>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "rules/legal.h"
#include "rules/notation.h"
#include "rules/perft.h"

namespace usi {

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

void info_string(std::ostream& out, std::string_view text) { out << "info string " << text << '\n'; }

std::string usi_text(int from, int to, int promote) {
  char text[USI_MOVE_MAX];
  const int n = format_usi_move(from, to, promote, text);
  return std::string(text, static_cast<std::size_t>(n));
}

// The rules replay the record from a process-wide origin; point it at this game.
void use_origin(const Session& session) {
  std::memcpy(start_position, session.origin, sizeof(Position));
  start_ply = session.origin_ply;
}

struct MoveList {
  int from[MAX_MOVES];
  int to[MAX_MOVES];
  int promote[MAX_MOVES];
  int count = 0;
};

void gen_legal(Session& session, MoveList& list) {
  use_origin(session);
  list.count =
      gen_legal_moves(session.record.data(), session.position, list.from, list.to, list.promote, session.ply);
}

// The whole text from the first to the last of `tokens`, which come from one line.
std::string_view joined(Args tokens) {
  const char* begin = tokens.front().data();
  const char* end = tokens.back().data() + tokens.back().size();
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

bool cmd_usi(Session&, Args, std::ostream& out) {
  out << "id name Tavikorun\n"
      << "id author Tavikorun developers\n"
      << "usiok\n";
  return true;
}

bool cmd_isready(Session&, Args, std::ostream& out) {
  out << "readyok\n";
  return true;
}

// Nothing outlives a game yet; the search will forget its tables here.
bool cmd_usinewgame(Session&, Args, std::ostream&) { return true; }

bool cmd_quit(Session&, Args, std::ostream&) { return false; }

// position startpos [moves ...] | position sfen <sfen> [moves ...]. Builds the
// new game aside and takes it only when every part of the command is good.
bool cmd_position(Session& session, Args args, std::ostream& out) {
  Session next;
  std::size_t i = 0;
  if (!args.empty() && args[0] == "startpos") {
    i = 1;
  } else if (!args.empty() && args[0] == "sfen") {
    i = 1;
    while (i < args.size() && args[i] != "moves") ++i;
    if (i == 1) {
      info_string(out, "position rejected: sfen needs a position");
      return true;
    }
    int side = 0;
    int move_number = 0;
    const ParseStatus status = parse_sfen(joined(args.subspan(1, i - 1)), next.origin, side, move_number);
    if (status != PARSE_OK) {
      info_string(out, std::string("position rejected: bad sfen: ") + parse_status_text(status));
      return true;
    }
    next.origin_ply = side;
    next.ply = side;
    std::memcpy(next.position, next.origin, sizeof(Position));
  } else {
    info_string(out, "position rejected: expected startpos or sfen");
    return true;
  }
  if (i < args.size() && args[i] != "moves") {
    info_string(out, "position rejected: unexpected '" + std::string(args[i]) + "'");
    return true;
  }

  MoveList list;
  for (std::size_t m = i + 1; m < args.size(); ++m) {
    const std::string which = "move " + std::to_string(m - i) + " (" + std::string(args[m]) + ")";
    if (next.ply >= MAX_PLIES) {
      info_string(out, "position rejected: " + which + ": the game would pass " + std::to_string(MAX_PLIES) +
                           " plies");
      use_origin(session);
      return true;
    }
    gen_legal(next, list);
    ParseStatus status = PARSE_OK;
    const int index = find_usi_move(args[m], list.from, list.to, list.promote, list.count, status);
    if (index < 0) {
      info_string(out, "position rejected: " + which + ": " + parse_status_text(status));
      use_origin(session);
      return true;
    }
    apply_move(next.position, list.from[index], list.to[index], next.ply & 1, list.promote[index]);
    record_ply(next.record.data(), next.ply, list.from[index], list.to[index], list.promote[index]);
    ++next.ply;
  }
  session = next;
  use_origin(session);
  return true;
}

// go perft N: the legal move tree N plies deep, split by root move.
bool cmd_perft(Session& session, Args args, std::ostream& out) {
  int depth = 0;
  if (args.size() == 1 && !args[0].empty() && args[0].size() <= 9) {
    for (const char c : args[0]) depth = (c >= '0' && c <= '9' && depth >= 0) ? depth * 10 + (c - '0') : -1;
  }
  if (depth <= 0) {
    info_string(out, "go perft needs a positive whole number of plies");
    return true;
  }
  if (depth > PERFT_MAX_DEPTH || session.ply + depth > MAX_PLIES) {
    info_string(out, "go perft: depth " + std::to_string(depth) + " is too deep here");
    return true;
  }
  MoveList list;
  gen_legal(session, list);
  // The count writes plies past the current one; the session's record stays as it is.
  auto scratch = session.record;
  std::uint64_t total = 0;
  for (int i = 0; i < list.count; ++i) {
    Position child;
    std::memcpy(child, session.position, sizeof(Position));
    apply_move(child, list.from[i], list.to[i], session.ply & 1, list.promote[i]);
    record_ply(scratch.data(), session.ply, list.from[i], list.to[i], list.promote[i]);
    const std::uint64_t nodes = perft(child, scratch.data(), session.ply + 1, depth - 1);
    total += nodes;
    out << usi_text(list.from[i], list.to[i], list.promote[i]) << ": " << nodes << '\n';
  }
  out << "\nNodes searched: " << total << '\n';
  return true;
}

bool cmd_go(Session& session, Args args, std::ostream& out) {
  if (!args.empty() && args[0] == "perft") return cmd_perft(session, args.subspan(1), out);
  info_string(out, "go: only go perft is available");
  return true;
}

// A handler gets the tokens after the command's name and returns false only to end the loop.
struct Command {
  std::string_view name;
  bool (*handle)(Session&, Args, std::ostream&);
};

constexpr Command commands[] = {
    {"usi", cmd_usi},           {"isready", cmd_isready}, {"usinewgame", cmd_usinewgame},
    {"position", cmd_position}, {"go", cmd_go},           {"quit", cmd_quit},
};

}  // namespace

Session::Session() {
  std::memcpy(origin, initial_position, sizeof(Position));
  std::memcpy(position, initial_position, sizeof(Position));
}

bool handle_line(Session& session, std::string_view line, std::ostream& out) {
  const std::vector<std::string_view> tokens = split(line);
  if (tokens.empty()) return true;
  for (const Command& command : commands) {
    if (command.name == tokens[0]) {
      const bool more = command.handle(session, Args(tokens).subspan(1), out);
      out.flush();
      return more;
    }
  }
  return true;  // unknown commands are ignored, as USI asks
}

void run(std::istream& in, std::ostream& out) {
  Session session;
  std::string line;
  while (std::getline(in, line)) {
    if (!handle_line(session, line, out)) return;
  }
}

}  // namespace usi
