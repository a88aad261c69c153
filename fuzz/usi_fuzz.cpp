// The USI command loop: any sequence of lines. After every line the session
// must still be a game that replays: its position is the origin with the
// recorded plies played, each of them legal.
//
// Searches are kept tiny: every go line is given a small depth and node limit,
// and perft depths above 1 become 1. When the first byte is even, go loses
// infinite, ponder and mate, so that every search ends by itself, and each line
// waits for the search it started; when odd, the lines follow one another while
// a search runs (stop, ponderhit, position and quit during a search).
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "rules/perft.h"
#include "usi/usi.h"

namespace {

std::vector<std::string_view> tokens_of(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (i < line.size()) {
    while (i < line.size() && space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !space(line[i])) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

bool all_digits(std::string_view token) {
  if (token.empty()) return false;
  for (const char c : token)
    if (c < '0' || c > '9') return false;
  return true;
}

// The line as the harness hands it on: go and bench lines bounded, a large
// hash table made small, many threads made few, everything else as typed.
std::string bounded(std::string_view line, bool overlap) {
  const std::vector<std::string_view> tokens = tokens_of(line);
  if (tokens.empty()) return std::string(line);
  if (tokens[0] == "bench") return "bench 1";
  if (tokens[0] == "setoption") {
    std::string out = "setoption";
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      const bool value = i >= 2 && tokens[i - 1] == "value" && all_digits(tokens[i]) && tokens[i].size() > 1;
      const bool hash = value && line.find("USI_Hash") != std::string_view::npos;
      const bool threads = value && line.find("Threads") != std::string_view::npos;
      out += " " + (hash ? std::string("8") : threads ? std::string("3") : std::string(tokens[i]));
    }
    return out;
  }
  if (tokens[0] != "go") return std::string(line);
  const bool perft = tokens.size() >= 2 && tokens[1] == "perft";
  std::string out = "go";
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const std::string_view t = tokens[i];
    // A perft depth that the front end would accept, other than 1, counts too long.
    if (perft && i == 2 && all_digits(t) && t.size() <= 4 && std::stoi(std::string(t)) > 1) {
      out += " 1";
      continue;
    }
    if (!perft && !overlap && (t == "infinite" || t == "ponder" || t == "mate")) continue;
    out += " " + std::string(t);
  }
  if (!perft) out += " depth 1 nodes 300";
  return out;
}

bool same_game(const usi::GameSetup& a, const usi::GameSetup& b) {
  return a.ply == b.ply && a.origin_ply == b.origin_ply && std::memcmp(a.origin, b.origin, sizeof(Position)) == 0 &&
         std::memcmp(a.position, b.position, sizeof(Position)) == 0 && a.record == b.record;
}

// The session replays: origin + record gives the position, every ply legal.
void check_session(const usi::GameSetup& session) {
  fuzz::check(session.origin_ply == 0 || session.origin_ply == 1, "origin ply is 0 or 1");
  fuzz::check(session.ply >= session.origin_ply && session.ply <= MAX_PLIES, "ply within the record");
  Position position;
  std::memcpy(position, session.origin, sizeof position);
  LegalMoves legal;
  for (int p = session.origin_ply; p < session.ply; ++p) {
    // Through the rules' lock: a search of the session may be asking them too.
    game_legal_moves(session.origin, session.origin_ply, session.record.data(), position, p, legal);
    int from = 0, to = 0, promote = 0;
    decode_ply(session.record.data(), p, from, to, promote);
    bool found = false;
    for (int i = 0; i < legal.count && !found; ++i)
      found = legal.from[i] == from && legal.to[i] == to && legal.promote[i] == promote;
    fuzz::check(found, "every recorded ply is legal");
    apply_move(position, from, to, p & 1, promote);
  }
  fuzz::check(std::memcmp(position, session.position, sizeof position) == 0, "the position is the replayed record");
  fuzz::check(session.record[2 * session.ply] == 0, "the record ends at the current ply");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool overlap = size > 0 && (data[0] & 1) != 0;
  std::ostringstream out;
  {
    usi::Session session(out);
    usi::GameSetup checked;  // the start position, which needs no check
    // A small table: clearing the default one for every input would be most of the work.
    usi::handle_line(session, "setoption name USI_Hash value 1");
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      const std::string line = bounded(text.substr(start, end - start), overlap);
      const bool more = usi::handle_line(session, line);
      // The bounded search ends by itself; waiting keeps the lines apart.
      if (!overlap) usi::wait_for_search(session);
      // Replaying is the slow part: only a game that changed is checked again.
      if (!same_game(session.game, checked)) {
        check_session(session.game);
        checked = session.game;
      }
      if (!more) break;
      if (!overlap) out.str("");
      start = end + 1;
    }
  }
  return 0;
}
